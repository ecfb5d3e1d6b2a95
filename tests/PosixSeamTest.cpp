// The POSIX stand-in with statvfs, write and poll answered by the test: the
// stand-in is handed a table of scripted calls. Calls that no test has
// scripted go on to the real functions.
#include <errno.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "sysquery/DriveFree.h"
#include "win32/Win32.h"
#include "win32/posix/PosixApi.h"

namespace {

// statvfs: a number of EINTR answers first (-1: every time), then either the
// real answer or a scripted one.
struct StatvfsScript {
    bool bActive = false;
    int nInterruptions = 0;
    bool bAnswerScripted = false;
    struct statvfs stAnswer = {};
    int nCalls = 0;
};
StatvfsScript g_statvfs;

// write to standard error: each step either fails with an errno value or takes
// at most a number of bytes; past the steps every write is taken whole. What
// is taken is kept in strTaken, nothing reaches the real standard error.
struct WriteStep {
    int nErrno;
    size_t cbTake;
};
struct WriteScript {
    bool bActive = false;
    std::deque<WriteStep> queSteps;
    std::string strTaken;
    int nCalls = 0;
    sigset_t setMaskDuringWrites;  // the signal mask at the latest write
};
WriteScript g_write;

int ScriptedStatvfs(const char* pszPath, struct statvfs* pStat) {
    if (!g_statvfs.bActive) return statvfs(pszPath, pStat);
    // A caller that never stops retrying fails here instead of hanging.
    if (++g_statvfs.nCalls > 100000) {
        errno = EIO;
        return -1;
    }
    if (g_statvfs.nInterruptions != 0) {
        if (g_statvfs.nInterruptions > 0) --g_statvfs.nInterruptions;
        errno = EINTR;
        return -1;
    }
    if (!g_statvfs.bAnswerScripted) return statvfs(pszPath, pStat);
    *pStat = g_statvfs.stAnswer;
    return 0;
}

ssize_t ScriptedWrite(int fd, const void* pBuffer, size_t cb) {
    if (!g_write.bActive || fd != STDERR_FILENO) return write(fd, pBuffer, cb);
    ++g_write.nCalls;
    sigprocmask(SIG_BLOCK, nullptr, &g_write.setMaskDuringWrites);
    size_t cbTake = cb;
    if (!g_write.queSteps.empty()) {
        WriteStep step = g_write.queSteps.front();
        g_write.queSteps.pop_front();
        if (step.nErrno != 0) {
            // As the kernel does for a pipe without a reader, and for a file
            // at the size limit of the process.
            if (step.nErrno == EPIPE) raise(SIGPIPE);
            if (step.nErrno == EFBIG) raise(SIGXFSZ);
            errno = step.nErrno;
            return -1;
        }
        if (step.cbTake < cbTake) cbTake = step.cbTake;
    }
    g_write.strTaken.append(static_cast<const char*>(pBuffer), cbTake);
    return static_cast<ssize_t>(cbTake);
}

// poll of standard error reports room at once; a pause (no descriptor) is
// a real one.
int ScriptedPoll(struct pollfd* pPollFds, nfds_t nFds, int nTimeoutMs) {
    if (!g_write.bActive || nFds == 0) return poll(pPollFds, nFds, nTimeoutMs);
    pPollFds[0].revents = POLLOUT;
    return 1;
}

int LibraryStat(const char* pszPath, struct stat* pStat) { return stat(pszPath, pStat); }

const CPosixCalls SCRIPTED_CALLS = {ScriptedStatvfs, LibraryStat, ScriptedWrite, ScriptedPoll};

const uint64_t MAX64 = UINT64_MAX;

class PosixSeamTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_statvfs = StatvfsScript();
        g_write = WriteScript();
    }
    void TearDown() override {
        g_statvfs.bActive = false;
        g_write.bActive = false;
    }
    CPosixApi m_api{SCRIPTED_CALLS};
    static void ScriptBlocks(uint64_t nFragment, uint64_t nBlocks) {
        g_statvfs.bActive = true;
        g_statvfs.bAnswerScripted = true;
        g_statvfs.stAnswer.f_bsize = nFragment;
        g_statvfs.stAnswer.f_frsize = nFragment;
        g_statvfs.stAnswer.f_blocks = nBlocks;
        g_statvfs.stAnswer.f_bfree = nBlocks;
        g_statvfs.stAnswer.f_bavail = nBlocks;
    }
    static void ScriptWrites(std::initializer_list<WriteStep> listSteps) {
        g_write.bActive = true;
        g_write.queSteps.assign(listSteps);
    }
    static bool IsSigpipePending() {
        sigset_t setPending;
        sigpending(&setPending);
        return sigismember(&setPending, SIGPIPE) == 1;
    }
};

TEST_F(PosixSeamTest, StatvfsInterruptedEveryTimeFailsAfterBoundedRetries) {
    g_statvfs.bActive = true;
    g_statvfs.nInterruptions = -1;
    uint64_t nFreeBytes = 1;
    EXPECT_EQ(DDriveFree(m_api, "c:\\", nFreeBytes), static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_EQ(nFreeBytes, 0u);
    EXPECT_GT(g_statvfs.nCalls, 1);
    EXPECT_LE(g_statvfs.nCalls, 1000);

    g_statvfs.nCalls = 0;
    DWORD dwSectorsPerCluster, dwBytesPerSector, dwFreeClusters, dwTotalClusters;
    EXPECT_FALSE(m_api.GetDiskFreeSpaceA("c:\\", &dwSectorsPerCluster, &dwBytesPerSector,
                                         &dwFreeClusters, &dwTotalClusters));
    EXPECT_EQ(m_api.GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_GT(g_statvfs.nCalls, 1);
    EXPECT_LE(g_statvfs.nCalls, 1000);
}

TEST_F(PosixSeamTest, StatvfsInterruptedAFewTimesIsAskedAgain) {
    g_statvfs.bActive = true;
    g_statvfs.nInterruptions = 3;
    uint64_t nFreeBytes = 0;
    EXPECT_EQ(DDriveFree(m_api, "c:\\", nFreeBytes), 0u);
    EXPECT_EQ(g_statvfs.nCalls, 4);
}

struct BlockCase {
    uint64_t nFragment;
    uint64_t nBlocks;
    uint64_t nBytes;
};

TEST_F(PosixSeamTest, ByteCountsHoldAtTheTopInsteadOfWrapping) {
    const BlockCase arrCases[] = {
        {4096, (uint64_t{1} << 52) - 1, MAX64 - 4095},
        {4096, uint64_t{1} << 52, MAX64},        // 2^64 would wrap to 0
        {4096, (uint64_t{1} << 52) + 1, MAX64},  // would wrap to 4096
        {1, MAX64, MAX64},
        {65536, MAX64, MAX64},
    };
    HMODULE hKernel = m_api.LoadLibraryA("KERNEL32.DLL");
    ASSERT_NE(hKernel, nullptr);
    PFN_GET_DISK_FREE_SPACE_EX_A pfn = reinterpret_cast<PFN_GET_DISK_FREE_SPACE_EX_A>(
        reinterpret_cast<void*>(m_api.GetProcAddress(hKernel, "GetDiskFreeSpaceExA")));
    ASSERT_NE(pfn, nullptr);
    for (const BlockCase& c : arrCases) {
        ScriptBlocks(c.nFragment, c.nBlocks);
        ULARGE_INTEGER uliAvailable, uliTotal, uliFree;
        ASSERT_TRUE(pfn("c:\\", &uliAvailable, &uliTotal, &uliFree));
        EXPECT_EQ(uliAvailable.QuadPart, c.nBytes) << c.nFragment << " x " << c.nBlocks;
        EXPECT_EQ(uliTotal.QuadPart, c.nBytes) << c.nFragment << " x " << c.nBlocks;
        EXPECT_EQ(uliFree.QuadPart, c.nBytes) << c.nFragment << " x " << c.nBlocks;
    }
    EXPECT_TRUE(m_api.FreeLibrary(hKernel));
}

// The older call answers in clusters of one fragment: 512-byte sectors where
// the fragment is a whole number of them, otherwise one sector of the
// fragment's size; cluster counts are held at 2^32 - 1.
TEST_F(PosixSeamTest, OlderCallAnswersInClustersOfOneFragment) {
    const struct {
        uint64_t nFragment;
        uint64_t nBlocks;
        DWORD dwSectorsPerCluster;
        DWORD dwBytesPerSector;
        DWORD dwClusters;
    } arrCases[] = {
        {4096, 10, 8, 512, 10}, {512, 10, 1, 512, 10},
        {256, 10, 1, 256, 10},  {1, 10, 1, 1, 10},
        {0, 10, 1, 0, 10},      {1000, 10, 1, 1000, 10},
        {1536, 10, 3, 512, 10}, {4096, uint64_t{1} << 33, 8, 512, 0xFFFFFFFFu},
    };
    for (const auto& c : arrCases) {
        ScriptBlocks(c.nFragment, c.nBlocks);
        DWORD dwSectorsPerCluster = 0, dwBytesPerSector = 0, dwFreeClusters = 0,
              dwTotalClusters = 0;
        ASSERT_TRUE(m_api.GetDiskFreeSpaceA("c:\\", &dwSectorsPerCluster, &dwBytesPerSector,
                                            &dwFreeClusters, &dwTotalClusters));
        EXPECT_EQ(dwSectorsPerCluster, c.dwSectorsPerCluster) << c.nFragment;
        EXPECT_EQ(dwBytesPerSector, c.dwBytesPerSector) << c.nFragment;
        EXPECT_EQ(dwFreeClusters, c.dwClusters) << c.nFragment;
        EXPECT_EQ(dwTotalClusters, c.dwClusters) << c.nFragment;
    }
}

const char CAPTION[] = "KOVA error message";
const char TEXT[] = "Error with DDriveFree RC = 21";
const char MESSAGE[] = "KOVA error message\nError with DDriveFree RC = 21\n";

TEST_F(PosixSeamTest, MessageBoxWritesCaptionAndTextInOneWrite) {
    ScriptWrites({});
    EXPECT_EQ(m_api.MessageBoxA(nullptr, TEXT, CAPTION, MB_ICONERROR), IDOK);
    EXPECT_EQ(g_write.strTaken, MESSAGE);
    EXPECT_EQ(g_write.nCalls, 1);
}

// Past the pipe's atomic size a message goes out in atomic pieces, so that no
// single write can wait on a reader.
TEST_F(PosixSeamTest, MessageBoxLongerThanAPipeBufferGoesOutWholeInAtomicPieces) {
    ScriptWrites({});
    std::string strText(10000, 't');
    EXPECT_EQ(m_api.MessageBoxA(nullptr, strText.c_str(), CAPTION, MB_ICONERROR), IDOK);
    std::string strMessage = std::string(CAPTION) + "\n" + strText + "\n";
    EXPECT_EQ(g_write.strTaken, strMessage);
    EXPECT_EQ(g_write.nCalls, static_cast<int>((strMessage.size() + PIPE_BUF - 1) / PIPE_BUF));
}

TEST_F(PosixSeamTest, MessageBoxContinuesShortInterruptedAndWouldBlockWrites) {
    ScriptWrites({{EINTR, 0}, {0, 5}, {EAGAIN, 0}, {0, 1}, {EINTR, 0}, {EAGAIN, 0}, {0, 20}});
    EXPECT_EQ(m_api.MessageBoxA(nullptr, TEXT, CAPTION, MB_ICONERROR), IDOK);
    EXPECT_EQ(g_write.strTaken, MESSAGE);
}

TEST_F(PosixSeamTest, MessageBoxGivesUpOnAWriteError) {
    ScriptWrites({{0, 4}, {EBADF, 0}});
    EXPECT_EQ(m_api.MessageBoxA(nullptr, TEXT, CAPTION, MB_ICONERROR), IDOK);
    EXPECT_EQ(g_write.strTaken, "KOVA");
    EXPECT_EQ(g_write.nCalls, 2);
}

// A write into a pipe without a reader raises SIGPIPE, and one past the file
// size limit SIGXFSZ; the default action of either would end this test binary.
// Only those two are held over the writes, and the mask is restored after.
class SignalOfFailedWriteTest : public PosixSeamTest,
                                public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(SignalOfFailedWriteTest, MessageBoxSurvivesItAndLeavesNothingBehind) {
    int nErrno = GetParam().first;
    int nSignal = GetParam().second;
    ScriptWrites({{nErrno, 0}});
    EXPECT_EQ(m_api.MessageBoxA(nullptr, TEXT, CAPTION, MB_ICONERROR), IDOK);
    EXPECT_EQ(g_write.nCalls, 1);
    EXPECT_TRUE(sigismember(&g_write.setMaskDuringWrites, SIGPIPE));
    EXPECT_TRUE(sigismember(&g_write.setMaskDuringWrites, SIGXFSZ));
    EXPECT_FALSE(sigismember(&g_write.setMaskDuringWrites, SIGTERM));
    EXPECT_FALSE(sigismember(&g_write.setMaskDuringWrites, SIGINT));
    sigset_t setPending;
    sigpending(&setPending);
    EXPECT_FALSE(sigismember(&setPending, nSignal)) << "the raised signal is left pending";
    sigset_t setMask;
    sigprocmask(SIG_BLOCK, nullptr, &setMask);
    EXPECT_FALSE(sigismember(&setMask, nSignal)) << "the signal mask is not restored";
}

INSTANTIATE_TEST_SUITE_P(, SignalOfFailedWriteTest,
                         ::testing::Values(std::make_pair(EPIPE, SIGPIPE),
                                           std::make_pair(EFBIG, SIGXFSZ)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& rInfo) {
                             return rInfo.param.second == SIGPIPE ? "BrokenPipe" : "FileSizeLimit";
                         });

TEST_F(PosixSeamTest, MessageBoxKeepsASigpipeThatWasAlreadyPending) {
    sigset_t setPipe, setOld;
    sigemptyset(&setPipe);
    sigaddset(&setPipe, SIGPIPE);
    sigprocmask(SIG_BLOCK, &setPipe, &setOld);
    raise(SIGPIPE);
    ScriptWrites({{EPIPE, 0}});
    EXPECT_EQ(m_api.MessageBoxA(nullptr, TEXT, CAPTION, MB_ICONERROR), IDOK);
    EXPECT_TRUE(IsSigpipePending());
    // Take the signal back before the mask is restored.
    const struct timespec tsNoWait = {0, 0};
    EXPECT_EQ(sigtimedwait(&setPipe, nullptr, &tsNoWait), SIGPIPE);
    sigprocmask(SIG_SETMASK, &setOld, nullptr);
}

}  // namespace
