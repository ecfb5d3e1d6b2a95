#include "posix/PosixCalls.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

class CLibraryCalls : public CPosixCalls {
public:
    constexpr CLibraryCalls() = default;

    int Statvfs(const char* pszPath, struct statvfs* pStat) override {
        return statvfs(pszPath, pStat);
    }
    int Stat(const char* pszPath, struct stat* pStat) override { return stat(pszPath, pStat); }
    int Statfs(const char* pszPath, struct statfs* pStat) override {
        return statfs(pszPath, pStat);
    }
    // Not every C library has a statx wrapper: the system call itself.
    int Statx(const char* pszPath, unsigned int nMask, LinuxStatx* pStatx) override {
        return static_cast<int>(
            syscall(SYS_statx, AT_FDCWD, pszPath, LINUX_AT_STATX_DONT_SYNC, nMask, pStatx));
    }
    ssize_t ReadFile(const char* pszPath, char* pBuffer, size_t cb) override;
    int Access(const char* pszPath, int nMode) override { return access(pszPath, nMode); }
    int IoctlDirectory(const char* pszPath, unsigned long nRequest, void* pArg) override;
    ssize_t Write(int nFd, const void* pBuffer, size_t cb) override {
        return write(nFd, pBuffer, cb);
    }
    int Poll(struct pollfd* pPollFds, nfds_t nFds, int nTimeoutMs) override {
        return poll(pPollFds, nFds, nTimeoutMs);
    }
    int SigTimedWait(const sigset_t* pSet, siginfo_t* pInfo,
                     const struct timespec* pTimeout) override {
        return sigtimedwait(pSet, pInfo, pTimeout);
    }
};

ssize_t CLibraryCalls::ReadFile(const char* pszPath, char* pBuffer, size_t cb) {
    int nFd = open(pszPath, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (nFd < 0) return -1;
    size_t cbRead = 0;
    while (cbRead < cb) {
        ssize_t n = read(nFd, pBuffer + cbRead, cb - cbRead);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int nErrno = errno;
            close(nFd);
            errno = nErrno;
            return -1;
        }
        if (n == 0) break;
        cbRead += static_cast<size_t>(n);
    }
    close(nFd);
    return static_cast<ssize_t>(cbRead);
}

int CLibraryCalls::IoctlDirectory(const char* pszPath, unsigned long nRequest, void* pArg) {
    int nFd = open(pszPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (nFd < 0) return -1;
    int nResult = ioctl(nFd, nRequest, pArg);
    int nErrno = errno;
    close(nFd);
    errno = nErrno;
    return nResult;
}

// Constant-initialised: no guard, nothing to run before main.
CLibraryCalls g_libraryCalls;

}  // namespace

CPosixCalls& PosixLibraryCalls() { return g_libraryCalls; }

int StatvfsRetrying(CPosixCalls& rCalls, const char* pszPath, struct statvfs& rStat) {
    const int STATVFS_TRIES = 64;
    int nResult = rCalls.Statvfs(pszPath, &rStat);
    for (int nTry = 1; nResult != 0 && errno == EINTR && nTry < STATVFS_TRIES; ++nTry) {
        nResult = rCalls.Statvfs(pszPath, &rStat);
    }
    return nResult == 0 ? 0 : errno;
}
