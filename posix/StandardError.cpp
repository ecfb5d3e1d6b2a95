#include "posix/StandardError.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "system/Platform.h"

namespace {

// How long a message waits, in all, for room to be written.
const long MESSAGE_WAIT_MS = 1000;

// Milliseconds from a start time on the monotonic clock.
long ElapsedMilliseconds(CPosixCalls& rCalls, const struct timespec& tsStart) {
    struct timespec tsNow;
    rCalls.GetMonotonicTime(&tsNow);
    return (tsNow.tv_sec - tsStart.tv_sec) * 1000L + (tsNow.tv_nsec - tsStart.tv_nsec) / 1000000L;
}

// Each piece is written only once poll says there is room, so that no write
// waits on a reader, blocking descriptor or not (its flags are the parent's
// too and are left alone). Both signals are held blocked over the writes, and
// one that the writes raised is taken back, unless it was already pending
// from elsewhere.
void WriteToStandardError(CPosixCalls& rCalls, const char* pch, size_t cb) {
    const int anSignals[] = {SIGPIPE, SIGXFSZ};
    sigset_t setHeld, setOld, setPending;
    sigemptyset(&setHeld);
    for (int nSignal : anSignals) sigaddset(&setHeld, nSignal);
    rCalls.SigProcMask(SIG_BLOCK, &setHeld, &setOld);
    rCalls.SigPending(&setPending);

    struct timespec tsStart;
    rCalls.GetMonotonicTime(&tsStart);
    while (cb > 0) {
        long nLeftMs = MESSAGE_WAIT_MS - ElapsedMilliseconds(rCalls, tsStart);
        if (nLeftMs <= 0) break;
        struct pollfd pfd = {STDERR_FILENO, POLLOUT, 0};
        int nReady = rCalls.Poll(&pfd, 1, static_cast<int>(nLeftMs));
        if (nReady < 0 && errno == EINTR) continue;
        if (nReady <= 0 || (pfd.revents & POLLOUT) == 0) break;  // no room in time, or gone
        // Room reported is room for at least one atomic piece: a blocking
        // descriptor takes that much without waiting.
        size_t cbPiece = cb < PIPE_BUF ? cb : PIPE_BUF;
        ssize_t nWritten = rCalls.Write(STDERR_FILENO, pch, cbPiece);
        if (nWritten > 0) {
            pch += nWritten;
            cb -= static_cast<size_t>(nWritten);
            continue;
        }
        if (nWritten < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Room for a byte may not be room for the piece: pause briefly
            // rather than spin on a pipe that reports itself writable.
            if (errno != EINTR) rCalls.Poll(nullptr, 0, 1);
            continue;
        }
        break;
    }

    const struct timespec tsNoWait = {0, 0};
    for (int nSignal : anSignals) {
        if (sigismember(&setPending, nSignal) == 1) continue;
        sigset_t setOne;
        sigemptyset(&setOne);
        sigaddset(&setOne, nSignal);
        while (rCalls.SigTimedWait(&setOne, nullptr, &tsNoWait) < 0 && errno == EINTR) {
        }
    }
    rCalls.SigProcMask(SIG_SETMASK, &setOld, nullptr);
}

}  // namespace

void WriteMessage(CPosixCalls& rCalls, const char* pszCaption, const char* pszText) {
    size_t cchCaption = strlen(pszCaption);
    size_t cchText = strlen(pszText);
    size_t cbMessage = cchCaption + cchText + 2;
    // Built in one block, so that a message up to the pipe's atomic size goes
    // out whole or not at all. Without memory for it the pieces go one by one.
    CPlatformBlock block(PlatformAlloc(cbMessage));
    char* pchMessage = static_cast<char*>(block.Get());
    if (pchMessage == nullptr) {
        WriteToStandardError(rCalls, pszCaption, cchCaption);
        WriteToStandardError(rCalls, "\n", 1);
        WriteToStandardError(rCalls, pszText, cchText);
        WriteToStandardError(rCalls, "\n", 1);
        return;
    }
    memcpy(pchMessage, pszCaption, cchCaption);
    pchMessage[cchCaption] = '\n';
    memcpy(pchMessage + cchCaption + 1, pszText, cchText);
    pchMessage[cbMessage - 1] = '\n';
    WriteToStandardError(rCalls, pchMessage, cbMessage);
}
