#include "posix/PosixCalls.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A system call of up to four arguments made directly, as the C library's
// syscall(2) makes it but without its variadic arguments, for the calls made
// on every check of the ext family (openat, ioctl, quotactl_fd, uname,
// close): -1 and errno on failure.
long LinuxSyscall(long nNumber, long nArg1, long nArg2 = 0, long nArg3 = 0, long nArg4 = 0) {
#if defined(__x86_64__)
    long nResult;
    register long r10 __asm__("r10") = nArg4;
    __asm__ volatile("syscall"
                     : "=a"(nResult)
                     : "a"(nNumber), "D"(nArg1), "S"(nArg2), "d"(nArg3), "r"(r10)
                     : "rcx", "r11", "memory");
#elif defined(__aarch64__)
    register long x8 __asm__("x8") = nNumber;
    register long x0 __asm__("x0") = nArg1;
    register long x1 __asm__("x1") = nArg2;
    register long x2 __asm__("x2") = nArg3;
    register long x3 __asm__("x3") = nArg4;
    __asm__ volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory", "cc");
    long nResult = x0;
#else
    return syscall(nNumber, nArg1, nArg2, nArg3, nArg4);
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    if (nResult < 0 && nResult > -4096) {
        errno = static_cast<int>(-nResult);
        return -1;
    }
    return nResult;
#endif
}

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
    int IoctlDirectory(const char* pszPath, unsigned long nRequest, void* pArg) override;
    // Straight to the kernel: the C library's open sets O_CLOEXEC a second
    // time, with a call of its own, for kernels older than any it runs on.
    int OpenDirectory(const char* pszPath) override {
        return static_cast<int>(LinuxSyscall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(pszPath),
                                             O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    }
    void CloseDirectory(int nFd) override { LinuxSyscall(SYS_close, nFd); }
    int IoctlOpenDirectory(int nFd, unsigned long nRequest, void* pArg) override {
        return static_cast<int>(LinuxSyscall(SYS_ioctl, nFd, static_cast<long>(nRequest),
                                             reinterpret_cast<long>(pArg)));
    }
    // Not every C library knows quotactl_fd: the system call itself.
    int QuotactlOpenDirectory(int nFd, unsigned int nCommand, unsigned int nId,
                              void* pArg) override {
        return static_cast<int>(
            LinuxSyscall(LINUX_SYS_QUOTACTL_FD, nFd, nCommand, nId, reinterpret_cast<long>(pArg)));
    }
    int QuotactlDevice(const char* pszDevice, unsigned int nCommand, unsigned int nId,
                       void* pArg) override {
        return static_cast<int>(syscall(SYS_quotactl, nCommand, pszDevice, nId, pArg));
    }
    int Uname(struct utsname* pName) override {
        return static_cast<int>(LinuxSyscall(SYS_uname, reinterpret_cast<long>(pName)));
    }
    void GetEffectiveIds(uid_t& rUid, gid_t& rGid) override {
        rUid = geteuid();
        rGid = getegid();
    }
    int64_t GetTime() override { return static_cast<int64_t>(time(nullptr)); }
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
