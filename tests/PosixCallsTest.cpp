// The calls to the system as the C library and the kernel answer them
// (PosixLibraryCalls), on this machine.
#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "posix/PosixCalls.h"

namespace {

// With standard input closed, the next descriptor opened is 0: a file or
// directory that the calls open gets it, and it is no failure.
TEST(PosixLibraryCallsTest, Descriptor0IsADescriptorLikeAnyOther) {
    CPosixCalls& rCalls = PosixLibraryCalls();
    char achOpen[64], achClosed[64];
    unsigned int nFlagsOpen = 0, nFlagsClosed = 0;
    ssize_t cbOpen = rCalls.ReadFile("/proc/self/stat", achOpen, sizeof achOpen);
    int nIoctlOpen = rCalls.GetInodeFlags("/", nFlagsOpen);
    int nErrnoOpen = errno;

    int nSaved = dup(STDIN_FILENO);
    ASSERT_GE(nSaved, 0);
    ASSERT_EQ(close(STDIN_FILENO), 0);
    ssize_t cbClosed = rCalls.ReadFile("/proc/self/stat", achClosed, sizeof achClosed);
    int nIoctlClosed = rCalls.GetInodeFlags("/", nFlagsClosed);
    int nErrnoClosed = errno;
    // Descriptor 0 was given back: the next open gets it again.
    int nNext = dup(nSaved);
    ASSERT_EQ(dup2(nSaved, STDIN_FILENO), STDIN_FILENO);
    close(nSaved);
    if (nNext != STDIN_FILENO) close(nNext);

    EXPECT_EQ(cbClosed, cbOpen);
    EXPECT_GT(cbClosed, 0);
    EXPECT_EQ(nIoctlClosed, nIoctlOpen);
    if (nIoctlOpen != 0) {
        EXPECT_EQ(nErrnoClosed, nErrnoOpen);
    } else {
        EXPECT_EQ(nFlagsClosed, nFlagsOpen);
    }
    EXPECT_EQ(nNext, STDIN_FILENO) << "a call kept descriptor 0 open";
}

}  // namespace
