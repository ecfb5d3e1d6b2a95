// The POSIX answer to CSystem against this machine.
#include <errno.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "posix/PosixCalls.h"
#include "posix/PosixSystem.h"
#include "system/Platform.h"
#include "system/Win32Types.h"

namespace {

// What df shows as Avail: the room a write by an ordinary user gets.
uint64_t FreeBytesOf(const char* pszPath) {
    struct statvfs st;
    EXPECT_EQ(statvfs(pszPath, &st), 0) << pszPath;
    return (st.f_flag & ST_RDONLY) != 0 ? 0 : static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

class PosixSystemTest : public ::testing::Test {
protected:
    CPosixSystem m_system;

    // The room answered for pszDir is what statvfs of pszPath shows, less at
    // most what a new file needs beyond its data (never more than 1 MB + 1 %).
    // Free space may move while the test runs: the answer must lie within
    // what statvfs saw just before and just after, give or take 16 MiB.
    void ExpectRoomOf(const char* pszDir, const char* pszPath) {
        uint64_t nBefore = FreeBytesOf(pszPath);
        uint64_t nFreeBytes = 0;
        const char* pszReason = nullptr;
        ASSERT_EQ(m_system.GetFreeBytes(pszDir, nFreeBytes, pszReason), 0u) << pszDir;
        uint64_t nAfter = FreeBytesOf(pszPath);
        uint64_t nLow = std::min(nBefore, nAfter), nHigh = std::max(nBefore, nAfter);
        const uint64_t nSlack = 1u << 24;
        EXPECT_GE(nFreeBytes + 1000000 + nHigh / 100 + nSlack, nLow) << pszDir;
        EXPECT_LE(nFreeBytes, nHigh + nSlack) << pszDir;
    }
};

TEST_F(PosixSystemTest, DriveRootAgreesWithStatvfsOfRoot) {
    for (const char* pszDrive : {"c:\\", "d:\\", "Z:\\", "/"}) ExpectRoomOf(pszDrive, "/");
}

TEST_F(PosixSystemTest, PathsMapOntoTheOneTree) {
    for (const char* pszTmp : {"d:\\tmp", "D:\\tmp\\", "/tmp", "c:/tmp"})
        ExpectRoomOf(pszTmp, "/tmp");
}

// Each way a directory can be missing or unreachable, on this machine's own
// file systems: the code, and the reason the failed statvfs gave (none is
// shown for a path not found, but it is given all the same).
TEST_F(PosixSystemTest, MissingPathsGiveTheirCodeAndReason) {
    char szFile[] = "/tmp/roomgauge-file-XXXXXX";
    int nFd = mkstemp(szFile);
    ASSERT_GE(nFd, 0);
    close(nFd);
    char szLoop[] = "/tmp/roomgauge-loop-XXXXXX";
    ASSERT_NE(mkdtemp(szLoop), nullptr);
    std::string strLoop = std::string(szLoop) + "/loop";
    ASSERT_EQ(symlink("loop", strLoop.c_str()), 0);
    const struct {
        std::string strDir;
        DWORD dwCode;
        const char* pszReason;
    } arrCases[] = {
        {"c:\\no\\such\\directory", ERROR_PATH_NOT_FOUND, "No such file or directory"},
        {"/no/such/directory", ERROR_PATH_NOT_FOUND, "No such file or directory"},
        // A file used as a directory, and a file as the target: no room of
        // its own.
        {"c:\\proc\\self\\exe\\x", ERROR_PATH_NOT_FOUND, "Not a directory"},
        {"c:" + std::string(szFile) + "\\", ERROR_PATH_NOT_FOUND, "Not a directory"},
        {"c:" + std::string(szFile), ERROR_PATH_NOT_FOUND, "Not a directory"},
        {"c:\\" + std::string(5000, 'x'), ERROR_FILENAME_EXCED_RANGE, "File name too long"},
        {"c:\\tmp\\" + std::string(300, 'x'), ERROR_FILENAME_EXCED_RANGE, "File name too long"},
        {strLoop + "/x", ERROR_BAD_PATHNAME, "Too many levels of symbolic links"},
    };
    for (const auto& c : arrCases) {
        uint64_t nFreeBytes = 1;
        const char* pszReason = nullptr;
        EXPECT_EQ(m_system.GetFreeBytes(c.strDir.c_str(), nFreeBytes, pszReason), c.dwCode)
            << c.strDir;
        EXPECT_EQ(nFreeBytes, 0u) << c.strDir;
        EXPECT_STREQ(pszReason, c.pszReason) << c.strDir;
    }
    unlink(szFile);
    unlink(strLoop.c_str());
    rmdir(szLoop);
}

// Exit statuses are 8 bits wide here: a code that truncated to 0 would report
// success, and 15, 99 and 250 are the program's own answers.
TEST_F(PosixSystemTest, EveryErrnoGivesACodeThatNoOtherStatusCanBeMistakenFor) {
    for (int nErrno = 0; nErrno < 4096; nErrno++) {
        DWORD dwError = Win32ErrorFromErrno(nErrno);
        EXPECT_GE(dwError, 1u) << nErrno;
        EXPECT_LE(dwError, 255u) << nErrno;
        EXPECT_NE(dwError, 15u) << nErrno;
        EXPECT_NE(dwError, 99u) << nErrno;
        EXPECT_NE(dwError, 250u) << nErrno;
    }
    EXPECT_EQ(Win32ErrorFromErrno(ENOENT), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Win32ErrorFromErrno(ENOTDIR), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Win32ErrorFromErrno(EACCES), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Win32ErrorFromErrno(EPERM), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Win32ErrorFromErrno(ENAMETOOLONG), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST_F(PosixSystemTest, SameVolumeMeansOneFileSystemWhateverTheLetters) {
    EXPECT_EQ(m_system.IsSameVolume("c:\\tmp", "D:\\tmp"), 1);
    EXPECT_EQ(m_system.IsSameVolume("c:\\", "c:\\"), 1);
    // /proc is a file system of its own wherever it is mounted.
    struct statfs stProc;
    if (statfs("/proc", &stProc) == 0 && stProc.f_type == PROC_SUPER_MAGIC) {
        EXPECT_EQ(m_system.IsSameVolume("c:\\", "c:\\proc"), 0);
        EXPECT_EQ(m_system.IsSameVolume("c:\\proc\\self", "d:\\proc"), 1);
    }
    // A directory that cannot be examined is not known to lie elsewhere, in
    // either place, not even beside /proc.
    EXPECT_EQ(m_system.IsSameVolume("c:\\tmp", "c:\\tmp\\no\\such\\directory"), 1);
    EXPECT_EQ(m_system.IsSameVolume("c:\\no\\such\\directory", "c:\\proc"), 1);
    std::string strLong = "c:\\" + std::string(5000, 'x');
    EXPECT_EQ(m_system.IsSameVolume("c:\\proc", strLong.c_str()), 1);
}

TEST_F(PosixSystemTest, MessageBoxWritesCaptionAndTextToStandardError) {
    testing::internal::CaptureStderr();
    m_system.ShowMessageBox("a caption", "line one\nline two");
    std::string strOutput = testing::internal::GetCapturedStderr();
    EXPECT_EQ(strOutput, "a caption\nline one\nline two\n");
}

void WriteExitHandlerMarker() { fputs("exit handler ran\n", stderr); }

// The status arrives unchanged and nothing runs on the way out: an exit
// handler registered before the call would write to standard error.

TEST(PosixWin32DeathTest, EndProcessEndsAtOnceWithTheStatus) {
    EXPECT_EXIT(
        {
            atexit(WriteExitHandlerMarker);
            PlatformEndProcess(ERROR_NOT_ENOUGH_MEMORY);
        },
        testing::ExitedWithCode(8), "^$");
    EXPECT_EXIT(PlatformEndProcess(250), testing::ExitedWithCode(250), "^$");
}

}  // namespace
