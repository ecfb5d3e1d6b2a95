// The message writer (WriteMessage) over the scripted fake: one write, atomic
// pieces, short and failing writes, one second in all by the seam's clock,
// no memory, and the signals a failed write raises.
#include <errno.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CountingAllocator.h"
#include "PosixSeamFixture.h"

namespace {

// The fixture, named for the unit: the message writer over the fake.
class StandardErrorTest : public PosixSeamTest {};

const char CAPTION[] = "Caption";
const char TEXT[] = "The text of a box";
const char MESSAGE[] = "Caption\nThe text of a box\n";

TEST_F(StandardErrorTest, MessageBoxWritesCaptionAndTextInOneWrite) {
    ScriptWrites({});
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_EQ(m_calls.m_write->strTaken, MESSAGE);
    EXPECT_EQ(m_calls.m_write->nCalls, 1);
}

// Past the pipe's atomic size a message goes out in atomic pieces, so that no
// single write can wait on a reader.
TEST_F(StandardErrorTest, MessageBoxLongerThanAPipeBufferGoesOutWholeInAtomicPieces) {
    ScriptWrites({});
    std::string strText(10000, 't');
    m_system.ShowMessageBox(CAPTION, strText.c_str());
    std::string strMessage = std::string(CAPTION) + "\n" + strText + "\n";
    EXPECT_EQ(m_calls.m_write->strTaken, strMessage);
    EXPECT_EQ(m_calls.m_write->nCalls,
              static_cast<int>((strMessage.size() + PIPE_BUF - 1) / PIPE_BUF));
}

TEST_F(StandardErrorTest, MessageBoxContinuesShortInterruptedAndWouldBlockWrites) {
    ScriptWrites({{EINTR, 0}, {0, 5}, {EAGAIN, 0}, {0, 1}, {EINTR, 0}, {EAGAIN, 0}, {0, 20}});
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_EQ(m_calls.m_write->strTaken, MESSAGE);
}

// Each piece waits for room only what is left of one second in all, by the
// clock in the seam; a piece that gets no room in time ends the message.
TEST_F(StandardErrorTest, MessageBoxWaitsOneSecondInAllForRoom) {
    std::string strText(2 * PIPE_BUF, 't');
    std::string strMessage = std::string(CAPTION) + "\n" + strText + "\n";
    const struct {
        const char* pszName;
        std::vector<PollStep> vecPolls;
        std::vector<WriteStep> vecWrites;
        std::vector<int> vecTimeouts;  // each poll's, pauses included
        size_t cbTaken;
        long nElapsedMs;
    } arrCases[] = {
        {"no room ever", {{0, false}}, {}, {1000}, 0, 1000},
        {"room at once", {}, {}, {1000, 1000, 1000}, strMessage.size(), 0},
        // 300 ms cross the clock's second: the nanoseconds carry.
        {"room late for the third piece",
         {{300, true}, {500, true}, {400, true}},
         {},
         {1000, 700, 200},
         2 * PIPE_BUF,
         1000},
        {"room just in time",
         {{300, true}, {500, true}, {200, true}},
         {},
         {1000, 700, 200},
         strMessage.size(),
         1000},
        {"a pause after a write that would block",
         {{10, true}, {0, false}},
         {{EAGAIN, 0}},
         {1000, 1, 989},
         0,
         1000},
        // The third piece is written short by a byte, whose room comes late.
        {"the last byte late",
         {{0, true}, {0, true}, {999, true}, {2, true}},
         {{0, PIPE_BUF}, {0, PIPE_BUF}, {0, strMessage.size() - 2 * PIPE_BUF - 1}},
         {1000, 1000, 1000, 1},
         strMessage.size() - 1,
         1000},
    };
    for (const auto& c : arrCases) {
        m_calls = CFakePosixCalls();
        ScriptWrites({});
        m_calls.m_write->queSteps.assign(c.vecWrites.begin(), c.vecWrites.end());
        m_calls.m_write->quePolls.assign(c.vecPolls.begin(), c.vecPolls.end());
        struct timespec tsStart = m_calls.m_tsNow;
        m_system.ShowMessageBox(CAPTION, strText.c_str());
        EXPECT_EQ(m_calls.m_write->vecPollTimeouts, c.vecTimeouts) << c.pszName;
        // Compared whole, but not printed: the message is 8 KiB long.
        EXPECT_EQ(m_calls.m_write->strTaken.size(), c.cbTaken) << c.pszName;
        EXPECT_TRUE(m_calls.m_write->strTaken == strMessage.substr(0, c.cbTaken)) << c.pszName;
        long nElapsedMs = (m_calls.m_tsNow.tv_sec - tsStart.tv_sec) * 1000 +
                          (m_calls.m_tsNow.tv_nsec - tsStart.tv_nsec) / 1000000;
        EXPECT_EQ(nElapsedMs, c.nElapsedMs) << c.pszName;
    }
}

// The message writer alone can do without its block: the caption and the
// text then go out one by one, each with its line feed.
TEST_F(StandardErrorTest, MessageBoxWithoutMemoryGoesOutWholeInPieces) {
    ScriptWrites({});
    CCountingAllocator allocator;
    allocator.Reset(1);
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_EQ(allocator.GetCount(), 1);
    EXPECT_EQ(m_calls.m_write->strTaken, MESSAGE);
    EXPECT_EQ(m_calls.m_write->nCalls, 4);
}

TEST_F(StandardErrorTest, MessageBoxGivesUpOnAWriteError) {
    ScriptWrites({{0, 4}, {EBADF, 0}});
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_EQ(m_calls.m_write->strTaken, "Capt");
    EXPECT_EQ(m_calls.m_write->nCalls, 2);
}

// A write into a pipe without a reader raises SIGPIPE, and one past the file
// size limit SIGXFSZ; the default action of either would end this test binary.
// Only those two are held over the writes, and the mask is restored after.
class SignalOfFailedWriteTest : public StandardErrorTest,
                                public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(SignalOfFailedWriteTest, MessageBoxSurvivesItAndLeavesNothingBehind) {
    int nErrno = GetParam().first;
    int nSignal = GetParam().second;
    ScriptWrites({{nErrno, 0}});
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_EQ(m_calls.m_write->nCalls, 1);
    // The raised signal is taken back without waiting for one that never
    // comes: a box must not hold up the answer.
    ASSERT_FALSE(m_calls.m_vecSigWaitTimeouts.empty());
    for (const struct timespec& ts : m_calls.m_vecSigWaitTimeouts) {
        EXPECT_EQ(ts.tv_sec, 0);
        EXPECT_EQ(ts.tv_nsec, 0);
    }
    // Exactly the two are held: the set blocked holds no other signal.
    ASSERT_EQ(m_calls.m_write->vecBlockedSets.size(), 1u);
    for (int nOther = 1; nOther < NSIG; ++nOther) {
        EXPECT_EQ(sigismember(&m_calls.m_write->vecBlockedSets[0], nOther) == 1,
                  nOther == SIGPIPE || nOther == SIGXFSZ)
            << nOther;
    }
    EXPECT_TRUE(sigismember(&m_calls.m_write->setMaskDuringWrites, SIGPIPE));
    EXPECT_TRUE(sigismember(&m_calls.m_write->setMaskDuringWrites, SIGXFSZ));
    EXPECT_FALSE(sigismember(&m_calls.m_write->setMaskDuringWrites, SIGTERM));
    EXPECT_FALSE(sigismember(&m_calls.m_write->setMaskDuringWrites, SIGINT));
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

TEST_F(StandardErrorTest, MessageBoxKeepsASigpipeThatWasAlreadyPending) {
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
