// The POSIX answer with statvfs, stat, write and poll answered by the test: it
// is handed a table of scripted calls. Calls that no test has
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
#include <map>
#include <string>
#include <utility>

#include "win32/Win32.h"
#include "win32/posix/PosixSystem.h"

namespace {

// statvfs: a number of EINTR answers first (-1: every time), then either the
// real answer or a scripted one.
struct StatvfsScript {
    bool bActive = false;
    int nInterruptions = 0;
    bool bAnswerScripted = false;
    struct statvfs stAnswer = {};
    std::map<std::string, struct statvfs> mapAnswers;  // by path, before stAnswer
    int nCalls = 0;
};
StatvfsScript g_statvfs;

// stat: where a path is scripted, a directory on the given device; an
// unscripted path fails with ENOENT. Inactive, the real stat answers.
struct StatScript {
    bool bActive = false;
    std::map<std::string, dev_t> mapDevices;
};
StatScript g_stat;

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
    auto it = g_statvfs.mapAnswers.find(pszPath);
    if (it != g_statvfs.mapAnswers.end()) {
        *pStat = it->second;
        return 0;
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

int ScriptedStat(const char* pszPath, struct stat* pStat) {
    if (!g_stat.bActive) return stat(pszPath, pStat);
    auto it = g_stat.mapDevices.find(pszPath);
    if (it == g_stat.mapDevices.end()) {
        errno = ENOENT;
        return -1;
    }
    *pStat = {};
    pStat->st_mode = S_IFDIR | 0755;
    pStat->st_dev = it->second;
    return 0;
}

const CPosixCalls SCRIPTED_CALLS = {ScriptedStatvfs, ScriptedStat, ScriptedWrite, ScriptedPoll};

const uint64_t MAX64 = UINT64_MAX;

class PosixSeamTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_statvfs = StatvfsScript();
        g_stat = StatScript();
        g_write = WriteScript();
    }
    void TearDown() override {
        g_statvfs = StatvfsScript();
        g_stat = StatScript();
        g_write.bActive = false;
    }
    CPosixSystem m_system{SCRIPTED_CALLS};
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
    EXPECT_EQ(m_system.GetFreeBytes("c:\\", nFreeBytes), static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_EQ(nFreeBytes, 0u);
    EXPECT_GT(g_statvfs.nCalls, 1);
    EXPECT_LE(g_statvfs.nCalls, 1000);
}

TEST_F(PosixSeamTest, StatvfsInterruptedAFewTimesIsAskedAgain) {
    g_statvfs.bActive = true;
    g_statvfs.nInterruptions = 3;
    uint64_t nFreeBytes = 0;
    EXPECT_EQ(m_system.GetFreeBytes("c:\\", nFreeBytes), 0u);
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
    for (const BlockCase& c : arrCases) {
        ScriptBlocks(c.nFragment, c.nBlocks);
        uint64_t nFreeBytes = 0;
        ASSERT_EQ(m_system.GetFreeBytes("c:\\", nFreeBytes), 0u);
        EXPECT_EQ(nFreeBytes, c.nBytes) << c.nFragment << " x " << c.nBlocks;
    }
}

// The free space is the room a write by the caller gets: f_bavail, not f_bfree
// (ext4 keeps blocks back for root), in fragments of f_frsize bytes (not
// f_bsize), and nothing on a file system mounted read-only.
TEST_F(PosixSeamTest, FreeSpaceIsTheRoomAWriteGets) {
    const struct {
        const char* pszWhat;
        uint64_t nFree;       // f_bfree
        uint64_t nAvailable;  // f_bavail
        unsigned long ulFlags;
        uint64_t nFreeBytes;
    } arrCases[] = {
        {"blocks kept back for root", 1000, 600, 0, 600 * 4096},
        {"no reserve", 1000, 1000, 0, 1000 * 4096},
        {"all of it kept back", 1000, 0, 0, 0},
        {"read-only", 1000, 1000, ST_RDONLY, 0},
        {"read-only and nosuid", 1000, 600, ST_RDONLY | ST_NOSUID, 0},
        {"nosuid only", 1000, 600, ST_NOSUID, 600 * 4096},
    };
    for (const auto& c : arrCases) {
        ScriptBlocks(4096, 5000);
        g_statvfs.stAnswer.f_bsize = 65536;
        g_statvfs.stAnswer.f_bfree = c.nFree;
        g_statvfs.stAnswer.f_bavail = c.nAvailable;
        g_statvfs.stAnswer.f_flag = c.ulFlags;
        uint64_t nFreeBytes = 1;
        EXPECT_EQ(m_system.GetFreeBytes("c:\\", nFreeBytes), 0u) << c.pszWhat;
        EXPECT_EQ(nFreeBytes, c.nFreeBytes) << c.pszWhat;
    }
}

// Two directories are separate stores only when their devices differ and so
// do their statvfs answers: an overlay or a bind mount has a device of its own
// but reports its store's figures.
TEST_F(PosixSeamTest, DirectoriesAreOneStoreUnlessDevicesAndFiguresDiffer) {
    struct statvfs stStore = {};
    stStore.f_bsize = 4096;
    stStore.f_frsize = 4096;
    stStore.f_blocks = 5000;
    stStore.f_bfree = 3000;
    stStore.f_bavail = 2000;
    stStore.f_files = 800;
    stStore.f_ffree = 700;
    g_stat.bActive = true;
    g_stat.mapDevices = {{"/a", 1}, {"/b", 2}, {"/c", 1}, {"/no/such/store", 3}};
    g_statvfs.bActive = true;

    // The same device: one store, whatever statvfs says.
    struct statvfs stOther = stStore;
    stOther.f_bavail = 5;
    g_statvfs.mapAnswers = {{"/a", stStore}, {"/c", stOther}};
    EXPECT_EQ(m_system.IsSameVolume("c:\\a", "d:\\c"), 1);

    // Different devices with the same figures in every count: one store.
    g_statvfs.mapAnswers = {{"/a", stStore}, {"/b", stStore}};
    EXPECT_EQ(m_system.IsSameVolume("c:\\a", "c:\\b"), 1);
    EXPECT_EQ(m_system.IsSameVolume("c:\\b", "c:\\a"), 1);

    // Different devices and any one count different: two stores.
    void (*const apfnChange[])(struct statvfs&) = {
        [](struct statvfs& st) { st.f_bsize = 1024; },
        [](struct statvfs& st) { st.f_frsize = 1024; },
        [](struct statvfs& st) { ++st.f_blocks; },
        [](struct statvfs& st) { ++st.f_bfree; },
        [](struct statvfs& st) { ++st.f_bavail; },
        [](struct statvfs& st) { ++st.f_files; },
        [](struct statvfs& st) { ++st.f_ffree; },
    };
    int nChange = 0;
    for (auto pfnChange : apfnChange) {
        stOther = stStore;
        pfnChange(stOther);
        g_statvfs.mapAnswers = {{"/a", stStore}, {"/b", stOther}};
        EXPECT_EQ(m_system.IsSameVolume("c:\\a", "c:\\b"), 0) << "count " << nChange;
        ++nChange;
    }

    // Different devices, but a statvfs that fails: not known to differ.
    g_statvfs.mapAnswers = {{"/a", stStore}};
    EXPECT_EQ(m_system.IsSameVolume("c:\\a", "c:\\no\\such\\store"), 1);
    EXPECT_EQ(m_system.IsSameVolume("c:\\no\\such\\store", "c:\\a"), 1);
}

const char CAPTION[] = "Caption";
const char TEXT[] = "The text of a box";
const char MESSAGE[] = "Caption\nThe text of a box\n";

TEST_F(PosixSeamTest, MessageBoxWritesCaptionAndTextInOneWrite) {
    ScriptWrites({});
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_EQ(g_write.strTaken, MESSAGE);
    EXPECT_EQ(g_write.nCalls, 1);
}

// Past the pipe's atomic size a message goes out in atomic pieces, so that no
// single write can wait on a reader.
TEST_F(PosixSeamTest, MessageBoxLongerThanAPipeBufferGoesOutWholeInAtomicPieces) {
    ScriptWrites({});
    std::string strText(10000, 't');
    m_system.ShowMessageBox(CAPTION, strText.c_str());
    std::string strMessage = std::string(CAPTION) + "\n" + strText + "\n";
    EXPECT_EQ(g_write.strTaken, strMessage);
    EXPECT_EQ(g_write.nCalls, static_cast<int>((strMessage.size() + PIPE_BUF - 1) / PIPE_BUF));
}

TEST_F(PosixSeamTest, MessageBoxContinuesShortInterruptedAndWouldBlockWrites) {
    ScriptWrites({{EINTR, 0}, {0, 5}, {EAGAIN, 0}, {0, 1}, {EINTR, 0}, {EAGAIN, 0}, {0, 20}});
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_EQ(g_write.strTaken, MESSAGE);
}

TEST_F(PosixSeamTest, MessageBoxGivesUpOnAWriteError) {
    ScriptWrites({{0, 4}, {EBADF, 0}});
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_EQ(g_write.strTaken, "Capt");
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
    m_system.ShowMessageBox(CAPTION, TEXT);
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
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_TRUE(IsSigpipePending());
    // Take the signal back before the mask is restored.
    const struct timespec tsNoWait = {0, 0};
    EXPECT_EQ(sigtimedwait(&setPipe, nullptr, &tsNoWait), SIGPIPE);
    sigprocmask(SIG_SETMASK, &setOld, nullptr);
}

}  // namespace
