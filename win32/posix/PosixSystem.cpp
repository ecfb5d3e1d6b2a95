#include "win32/posix/PosixSystem.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "support/Support.h"

namespace {

// How long a message waits, in all, for room to be written.
const long MESSAGE_WAIT_MS = 1000;

// How often statvfs is called for one query while it is interrupted.
const int STATVFS_TRIES = 64;

// Maps a Windows path to a POSIX one into szPath; false when it does not fit.
bool ToPosixPath(const char* pszWindowsPath, char* szPath, size_t cbPath) {
    const char* pszSrc = pszWindowsPath;
    if (pszSrc[0] != '\0' && pszSrc[1] == ':') pszSrc += 2;
    size_t nLen = strlen(pszSrc);
    if (nLen >= cbPath) return false;
    for (size_t i = 0; i <= nLen; ++i) szPath[i] = pszSrc[i] == '\\' ? '/' : pszSrc[i];
    return true;
}

// Milliseconds from a start time on the monotonic clock.
long ElapsedMilliseconds(const struct timespec& tsStart) {
    struct timespec tsNow;
    clock_gettime(CLOCK_MONOTONIC, &tsNow);
    return (tsNow.tv_sec - tsStart.tv_sec) * 1000L + (tsNow.tv_nsec - tsStart.tv_nsec) / 1000000L;
}

int LibraryStatvfs(const char* pszPath, struct statvfs* pStat) { return statvfs(pszPath, pStat); }
int LibraryStat(const char* pszPath, struct stat* pStat) { return stat(pszPath, pStat); }
ssize_t LibraryWrite(int nFd, const void* pBuffer, size_t cb) { return write(nFd, pBuffer, cb); }
int LibraryPoll(struct pollfd* pPollFds, nfds_t nFds, int nTimeoutMs) {
    return poll(pPollFds, nFds, nTimeoutMs);
}

}  // namespace

const CPosixCalls& PosixLibraryCalls() {
    static const CPosixCalls s_calls = {LibraryStatvfs, LibraryStat, LibraryWrite, LibraryPoll};
    return s_calls;
}

uint64_t WritableFreeBytes(const struct statvfs& rStat) {
    if ((rStat.f_flag & ST_RDONLY) != 0) return 0;
    return SaturatingMultiply(rStat.f_bavail, rStat.f_frsize);
}

DWORD Win32ErrorFromErrno(int nErrno) {
    switch (nErrno) {
        case ENOENT:
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ELOOP:
            return ERROR_BAD_PATHNAME;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EIO:
            return ERROR_READ_FAULT;
        case ENODEV:
        case ENXIO:
        case ENOMEDIUM:
        case ENOTCONN:
        case ESTALE:
            return ERROR_NOT_READY;
        case ENOSYS:
        case EOVERFLOW:
            return ERROR_NOT_SUPPORTED;
        case EINVAL:
        case EFAULT:
            return ERROR_INVALID_PARAMETER;
        default:
            return ERROR_GEN_FAILURE;
    }
}

CPosixSystem::CPosixSystem(const CPosixCalls& calls) : m_calls(calls) {}

void CPosixSystem::PrepareProcess() {}

// statvfs of a POSIX path. An interrupted call is tried again, but only so
// often: a file system that answers EINTR every time must not keep the
// program spinning. 0, or the errno value of the last try.
int CPosixSystem::StatvfsRetrying(const char* pszPath, struct statvfs& rStat) {
    int nResult = m_calls.m_pfnStatvfs(pszPath, &rStat);
    for (int nRetry = 1; nResult != 0 && errno == EINTR && nRetry < STATVFS_TRIES; ++nRetry) {
        nResult = m_calls.m_pfnStatvfs(pszPath, &rStat);
    }
    return nResult == 0 ? 0 : errno;
}

DWORD CPosixSystem::GetFreeBytes(const char* pszDir, uint64_t& nFreeBytes) {
    nFreeBytes = 0;
    char szPath[4096];
    if (!ToPosixPath(pszDir, szPath, sizeof szPath)) return ERROR_FILENAME_EXCED_RANGE;
    struct statvfs st;
    int nErrno = StatvfsRetrying(szPath, st);
    if (nErrno != 0) return Win32ErrorFromErrno(nErrno);
    // A file has no room of its own: a target that exists but is not a
    // directory is answered as a missing one. (Where stat fails although
    // statvfs worked, the free space found is taken as it is.)
    struct stat stTarget;
    if (m_calls.m_pfnStat(szPath, &stTarget) == 0 && !S_ISDIR(stTarget.st_mode)) {
        return ERROR_PATH_NOT_FOUND;
    }
    nFreeBytes = WritableFreeBytes(st);
    return ERROR_SUCCESS;
}

// Every drive letter names the one tree here, so the letters say nothing about
// where the free space is. Two directories are taken as one store, so that
// each must hold the sum, unless they are known to draw on different ones:
// - both can be examined (stat and statvfs), and otherwise the queries of
//   both tell the truth about a directory that is missing or cannot be read;
// - they lie on different devices, and
// - their statvfs answers differ in some count. An overlay, a bind mount or a
//   FUSE pass-through has a device of its own but reports its store's own
//   figures; two stores that happen to agree in every count are merely
//   checked more strictly, never passed falsely.
int CPosixSystem::IsSameVolume(const char* pszDir1, const char* pszDir2) {
    char szPath1[4096], szPath2[4096];
    struct stat st1, st2;
    if (!ToPosixPath(pszDir1, szPath1, sizeof szPath1) ||
        !ToPosixPath(pszDir2, szPath2, sizeof szPath2) || m_calls.m_pfnStat(szPath1, &st1) != 0 ||
        m_calls.m_pfnStat(szPath2, &st2) != 0 || st1.st_dev == st2.st_dev) {
        return 1;
    }
    struct statvfs stv1, stv2;
    if (StatvfsRetrying(szPath1, stv1) != 0 || StatvfsRetrying(szPath2, stv2) != 0) return 1;
    return stv1.f_bsize == stv2.f_bsize && stv1.f_frsize == stv2.f_frsize &&
                   stv1.f_blocks == stv2.f_blocks && stv1.f_bfree == stv2.f_bfree &&
                   stv1.f_bavail == stv2.f_bavail && stv1.f_files == stv2.f_files &&
                   stv1.f_ffree == stv2.f_ffree
               ? 1
               : 0;
}

void CPosixSystem::ShowMessageBox(const char* pszCaption, const char* pszText) {
    size_t cchCaption = strlen(pszCaption);
    size_t cchText = strlen(pszText);
    size_t cbMessage = cchCaption + cchText + 2;

    // Built in one piece, so that a message up to the pipe's atomic size goes
    // out whole or not at all; a longer one is built on the heap.
    char szLocal[4096];
    char* pchMessage =
        cbMessage <= sizeof szLocal ? szLocal : static_cast<char*>(malloc(cbMessage));
    if (pchMessage == nullptr) return;
    memcpy(pchMessage, pszCaption, cchCaption);
    pchMessage[cchCaption] = '\n';
    memcpy(pchMessage + cchCaption + 1, pszText, cchText);
    pchMessage[cbMessage - 1] = '\n';

    WriteToStandardError(pchMessage, cbMessage);
    if (pchMessage != szLocal) free(pchMessage);
}

// Writes the bytes to standard error as far as it will take them within
// MESSAGE_WAIT_MS in all, and never longer: each piece is written only once
// poll says there is room, so a full pipe that nobody reads, blocking or not,
// is given up rather than waited on (the descriptor's flags are the parent's
// too and are left alone). Short writes are continued and interrupted ones
// repeated. A reader that has gone (SIGPIPE) or a file at its size limit
// (SIGXFSZ) must not end the process: both signals are held blocked over the
// writes, and one that the writes raised is taken back, unless it was already
// pending from elsewhere. A write that fails is dropped.
void CPosixSystem::WriteToStandardError(const char* pch, size_t cb) {
    const int anSignals[] = {SIGPIPE, SIGXFSZ};
    sigset_t setHeld, setOld, setPending;
    sigemptyset(&setHeld);
    for (int nSignal : anSignals) sigaddset(&setHeld, nSignal);
    sigprocmask(SIG_BLOCK, &setHeld, &setOld);
    sigpending(&setPending);

    struct timespec tsStart;
    clock_gettime(CLOCK_MONOTONIC, &tsStart);
    while (cb > 0) {
        long nLeftMs = MESSAGE_WAIT_MS - ElapsedMilliseconds(tsStart);
        if (nLeftMs <= 0) break;
        struct pollfd pfd = {STDERR_FILENO, POLLOUT, 0};
        int nReady = m_calls.m_pfnPoll(&pfd, 1, static_cast<int>(nLeftMs));
        if (nReady < 0 && errno == EINTR) continue;
        if (nReady <= 0 || (pfd.revents & POLLOUT) == 0) break;  // no room in time, or gone
        // Room reported is room for at least one atomic piece: a blocking
        // descriptor takes that much without waiting.
        size_t cbPiece = cb < PIPE_BUF ? cb : PIPE_BUF;
        ssize_t nWritten = m_calls.m_pfnWrite(STDERR_FILENO, pch, cbPiece);
        if (nWritten > 0) {
            pch += nWritten;
            cb -= static_cast<size_t>(nWritten);
            continue;
        }
        if (nWritten < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Room for a byte may not be room for the piece: pause briefly
            // rather than spin on a pipe that reports itself writable.
            if (errno != EINTR) m_calls.m_pfnPoll(nullptr, 0, 1);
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
        while (sigtimedwait(&setOne, nullptr, &tsNoWait) < 0 && errno == EINTR) {
        }
    }
    sigprocmask(SIG_SETMASK, &setOld, nullptr);
}
