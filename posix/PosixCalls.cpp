/*
 * Answers the program's questions to the system with real Linux calls, through one shared object
 * that PosixLibraryCalls hands out. Plain questions go to the C library; some go through
 * LinuxSyscall, which enters the kernel directly and turns its result into -1 and errno. The XFS,
 * btrfs and extent size methods zero a kernel structure, have IoctlDirectory fill it and copy the
 * wanted fields into the program's own types, so kernel layouts stay in here. The object has no
 * fields, so its methods pass nothing to each other but results and errno. StatvfsRetrying works
 * on whichever CPosixCalls it is given.
 */
#include "posix/PosixCalls.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "system/NeverDestroyed.h"
#include "system/Platform.h"

namespace {

// A system call of up to four arguments made directly, as the C library's
// syscall(2) makes it but without its variadic arguments, for the calls made
// on every check of the ext family (openat, ioctl, quotactl_fd, uname,
// close): -1 and errno on failure.
long LinuxSyscall(long nNumber, long nArg1, long nArg2 = 0, long nArg3 = 0, long nArg4 = 0) {
#if defined(__x86_64__)
    long nResult;
    // The kernel takes the fourth argument in r10, because the syscall instruction itself
    // overwrites rcx. No constraint letter names r10, hence the register variable.
    register long r10 __asm__("r10") = nArg4;
    // rcx and r11 are listed because the instruction saves the return address and the flags there.
    // "memory" is needed because the kernel reads and writes buffers whose addresses are passed as
    // plain numbers; without it the compiler could keep stale copies of them.
    __asm__ volatile("syscall"
                     : "=a"(nResult)
                     : "a"(nNumber), "D"(nArg1), "S"(nArg2), "d"(nArg3), "r"(r10)
                     : "rcx", "r11", "memory");
#elif defined(__aarch64__)
    // The number goes in x8 and the arguments in x0 to x3. Put no function call between these
    // assignments and the svc: it could overwrite the registers.
    register long x8 __asm__("x8") = nNumber;
    register long x0 __asm__("x0") = nArg1;
    register long x1 __asm__("x1") = nArg2;
    register long x2 __asm__("x2") = nArg3;
    register long x3 __asm__("x3") = nArg4;
    // x0 is both the first argument and the result, so it is an in-and-out operand.
    __asm__ volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory", "cc");
    long nResult = x0;
#else
    // syscall sets errno and returns -1 itself, so the conversion below is compiled only for the
    // two direct variants.
    return syscall(nNumber, nArg1, nArg2, nArg3, nArg4);
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    // The kernel reports a failure as a negated errno value from -4095 to -1: -2 becomes errno 2
    // (ENOENT) and a result of -1. Values outside that range are results and pass unchanged.
    if (nResult < 0 && nResult > -4096) {
        errno = static_cast<int>(-nResult);
        return -1;
    }
    return nResult;
#endif
}

// Declared ahead because the class's inline GetInodeFlags calls it.
int IoctlDirectory(const char* pszPath, unsigned long nRequest, void* pArg);

class CLibraryCalls : public CPosixCalls {
public:
    // A constexpr constructor lets an object of this class be initialized at compile time, before
    // any code runs that might need it.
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
        // AT_FDCWD makes a relative path count from the current directory. DONT_SYNC accepts what
        // the kernel has cached, so a network file system need not ask its server, and the fields
        // may be a little old.
        return static_cast<int>(
            syscall(SYS_statx, AT_FDCWD, pszPath, LINUX_AT_STATX_DONT_SYNC, nMask, pStatx));
    }
    int GetSuperOptions(const char* pszPath, char* pBuffer, size_t cb) override;
    ssize_t ReadFile(const char* pszPath, char* pBuffer, size_t cb) override;
    int Access(const char* pszPath, int nMode) override { return access(pszPath, nMode); }
    int GetInodeFlags(const char* pszDir, unsigned int& rFlags) override {
        return IoctlDirectory(pszDir, LINUX_FS_IOC_GETFLAGS, &rFlags);
    }
    int GetOpenInodeFlags(int nFd, unsigned int& rFlags) override {
        return static_cast<int>(LinuxSyscall(SYS_ioctl, nFd,
                                             static_cast<long>(LINUX_FS_IOC_GETFLAGS),
                                             reinterpret_cast<long>(&rFlags)));
    }
    int GetExtentSizeHint(const char* pszDir, uint32_t& rFlags, uint32_t& rExtentSize) override;
    int GetXfsGeometry(const char* pszDir, CXfsGeometry& rGeometry) override;
    int GetBtrfsFileSystem(const char* pszDir, CBtrfsFileSystem& rFileSystem) override;
    int GetBtrfsDevice(const char* pszDir, uint64_t nDeviceId, CBtrfsDevice& rDevice) override;
    int GetBtrfsChunkKinds(const char* pszDir, CBtrfsChunkKinds& rKinds) override;
    int GetBtrfsSubvolume(const char* pszDir, CBtrfsSubvolume& rSubvolume) override;
    // Straight to the kernel: the C library's open sets O_CLOEXEC a second
    // time, with a call of its own, for kernels older than any it runs on.
    int OpenDirectory(const char* pszPath) override {
        // O_DIRECTORY makes anything but a directory fail with ENOTDIR. The descriptor belongs to
        // the caller until it is passed to CloseDirectory.
        return static_cast<int>(LinuxSyscall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(pszPath),
                                             O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    }
    void CloseDirectory(int nFd) override { LinuxSyscall(SYS_close, nFd); }
    // Not every C library knows quotactl_fd: the system call itself.
    int QuotactlOpenDirectory(int nFd, unsigned int nCommand, unsigned int nId,
                              void* pArg) override {
        return static_cast<int>(
            LinuxSyscall(LINUX_SYS_QUOTACTL_FD, nFd, nCommand, nId, reinterpret_cast<long>(pArg)));
    }
    int QuotactlDevice(const char* pszDevice, unsigned int nCommand, unsigned int nId,
                       void* pArg) override {
        // The argument order differs from quotactl_fd: here the command comes first and the device
        // second.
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
        // May write fewer than cb bytes; going on with the rest is up to the caller.
        return write(nFd, pBuffer, cb);
    }
    int Poll(struct pollfd* pPollFds, nfds_t nFds, int nTimeoutMs) override {
        return poll(pPollFds, nFds, nTimeoutMs);
    }
    void GetMonotonicTime(struct timespec* pNow) override { clock_gettime(CLOCK_MONOTONIC, pNow); }
    ssize_t ExchangeDatagram(const CDatagramPeer& peer, const void* pRequest, size_t cbRequest,
                             void* pReply, size_t cbReply,
                             const struct timespec& tsDeadline) override;
    int SigProcMask(int nHow, const sigset_t* pSet, sigset_t* pOld) override {
        return sigprocmask(nHow, pSet, pOld);
    }
    int SigPending(sigset_t* pSet) override { return sigpending(pSet); }
    int SigTimedWait(const sigset_t* pSet, siginfo_t* pInfo,
                     const struct timespec* pTimeout) override {
        // Success is the signal's number, not 0; a timeout is -1 with EAGAIN.
        return sigtimedwait(pSet, pInfo, pTimeout);
    }
};

int CLibraryCalls::GetSuperOptions(const char* pszPath, char* pBuffer, size_t cb) {
    LinuxStatx stx;
    if (Statx(pszPath, LINUX_STATX_MNT_ID_UNIQUE, &stx) != 0) return -1;
    // A kernel that does not know the unique id leaves this bit clear even though statx succeeds.
    // stx_mnt_id is then not an id that statmount can look up.
    if ((stx.stx_mask & LINUX_STATX_MNT_ID_UNIQUE) == 0) {
        errno = ENOSYS;
        return -1;
    }
    LinuxMntIdReq req = {sizeof req, 0, stx.stx_mnt_id,
                         LINUX_STATMOUNT_MNT_OPTS | LINUX_STATMOUNT_SB_SOURCE};
    // The fixed part and its strings; more than that is EOVERFLOW.
    alignas(8) char achAnswer[1024];
    if (syscall(LINUX_NR_STATMOUNT, &req, achAnswer, sizeof achAnswer, 0) != 0) return -1;
    LinuxStatmount answer;
    memcpy(&answer, achAnswer, sizeof answer);
    // No options bit but a source bit means that the kernel answered and had no options to show,
    // so the result is an empty string and success. With neither bit set the kernel cannot tell,
    // which is ENOSYS.
    if ((answer.mask & LINUX_STATMOUNT_MNT_OPTS) == 0) {
        if ((answer.mask & LINUX_STATMOUNT_SB_SOURCE) == 0) {
            errno = ENOSYS;
            return -1;
        }
        pBuffer[0] = '\0';
        return 0;
    }
    // The size the kernel reports is capped at the buffer, so the search for the terminator below
    // cannot run past achAnswer.
    size_t cbStrings = answer.size < sizeof achAnswer ? answer.size : sizeof achAnswer;
    // mnt_opts is an offset into the strings, which begin right after the fixed structure.
    size_t ichOptions = sizeof answer + answer.mnt_opts;
    if (ichOptions >= cbStrings) {
        errno = ENOSYS;
        return -1;
    }
    const char* pszOptions = achAnswer + ichOptions;
    size_t cchOptions = strnlen(pszOptions, cbStrings - ichOptions);
    // The terminator counts too: a buffer of 16 bytes holds 15 characters of options. Longer ones
    // fail rather than being cut, as a cut list could lose an option unnoticed.
    if (cchOptions + 1 > cb) {
        errno = ERANGE;
        return -1;
    }
    memcpy(pBuffer, pszOptions, cchOptions);
    pBuffer[cchOptions] = '\0';
    return 0;
}

// The milliseconds from now until the deadline, 0 once it has passed.
int MillisecondsUntil(const struct timespec& tsDeadline) {
    struct timespec tsNow;
    clock_gettime(CLOCK_MONOTONIC, &tsNow);
    // The nanosecond part may be negative and then lowers the seconds: from 9.7 s to 10.2 s is
    // 1000 - 500 = 500 ms.
    int64_t nMs = (static_cast<int64_t>(tsDeadline.tv_sec) - tsNow.tv_sec) * 1000 +
                  (tsDeadline.tv_nsec - tsNow.tv_nsec) / 1000000;
    // Capped at one minute, which also keeps the value within an int for poll.
    return nMs <= 0 ? 0 : nMs > 60000 ? 60000 : static_cast<int>(nMs);
}

// Straight to the kernel: on a connected socket write and read send and
// take one datagram each.
ssize_t CLibraryCalls::ExchangeDatagram(const CDatagramPeer& peer, const void* pRequest,
                                        size_t cbRequest, void* pReply, size_t cbReply,
                                        const struct timespec& tsDeadline) {
    // Room for either address family. An m_cbAddress other than 4 is taken as IPv6, so all 16
    // bytes of m_abAddress must then be set.
    union {
        struct sockaddr_in v4;
        struct sockaddr_in6 v6;
    } address;
    memset(&address, 0, sizeof address);
    socklen_t cbAddress = sizeof address.v4;
    if (peer.m_cbAddress == 4) {
        address.v4.sin_family = AF_INET;
        address.v4.sin_port = htons(peer.m_nPort);
        memcpy(&address.v4.sin_addr, peer.m_abAddress, 4);
    } else {
        address.v6.sin6_family = AF_INET6;
        address.v6.sin6_port = htons(peer.m_nPort);
        memcpy(&address.v6.sin6_addr, peer.m_abAddress, 16);
        cbAddress = sizeof address.v6;
    }
    // Both address structures begin with the family, so reading it through v4 is right for IPv6 as
    // well.
    int nFd = static_cast<int>(
        LinuxSyscall(SYS_socket, address.v4.sin_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (nFd < 0) return -1;
    ssize_t nResult = -1;
    // Stays as it is when both waits end in silence; each other failure replaces it.
    int nErrno = ETIMEDOUT;
    // Connecting sends nothing. It makes the kernel drop datagrams from other senders and report
    // an unreachable port as an error on this socket.
    if (LinuxSyscall(SYS_connect, nFd, reinterpret_cast<long>(&address), cbAddress) != 0) {
        nErrno = errno;
    } else {
        for (int nSend = 0; nSend < 2 && nResult < 0; ++nSend) {
            if (LinuxSyscall(SYS_write, nFd, reinterpret_cast<long>(pRequest),
                             static_cast<long>(cbRequest)) < 0) {
                nErrno = errno;
                break;
            }
            int nWaitMs = MillisecondsUntil(tsDeadline);
            // With 1000 ms left, the first wait is 500 ms and the second gets what remains. Once
            // the deadline has passed both waits are 0, yet the request is still sent.
            if (nSend == 0) nWaitMs /= 2;
            struct pollfd pfd = {nFd, POLLIN, 0};
            // revents need not be looked at: a socket error also makes poll return, and the read
            // below then reports it.
            int nReady = poll(&pfd, 1, nWaitMs);
            if (nReady < 0) {
                nErrno = errno;
                break;
            }
            if (nReady == 0) continue;
            // A late answer to the first request may be the one read after the second; both
            // requests are the same bytes, so either will do. An empty datagram gives 0, which
            // ends the loop as a success.
            nResult = LinuxSyscall(SYS_read, nFd, reinterpret_cast<long>(pReply),
                                   static_cast<long>(cbReply));
            if (nResult < 0) {
                nErrno = errno;
                break;
            }
        }
    }
    LinuxSyscall(SYS_close, nFd);
    // Set after the close, which could change it. It means something only when the result is -1:
    // after a success it may still hold ETIMEDOUT.
    errno = nErrno;
    return nResult;
}

ssize_t CLibraryCalls::ReadFile(const char* pszPath, char* pBuffer, size_t cb) {
    int nFd = open(pszPath, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (nFd < 0) return -1;
    size_t cbRead = 0;
    // One read may return less than the file holds, so reading goes on until the end or until the
    // buffer is full. No terminator is added, and a result of cb does not tell whether the file
    // goes on.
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

// ioctl(2) on the directory, opened for the call: the ioctl's result.
int IoctlDirectory(const char* pszPath, unsigned long nRequest, void* pArg) {
    int nFd = open(pszPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (nFd < 0) return -1;
    // The result is handed on as it is, since some requests answer a positive number; only -1 is a
    // failure for all of them.
    int nResult = ioctl(nFd, nRequest, pArg);
    int nErrno = errno;
    close(nFd);
    errno = nErrno;
    return nResult;
}

int CLibraryCalls::GetExtentSizeHint(const char* pszDir, uint32_t& rFlags, uint32_t& rExtentSize) {
    LinuxFsxattr attr;
    memset(&attr, 0, sizeof attr);
    // On failure the caller's variables keep their old values; the same holds for the other ioctl
    // methods below.
    if (IoctlDirectory(pszDir, LINUX_FS_IOC_FSGETXATTR, &attr) != 0) return -1;
    rFlags = attr.fsx_xflags;
    rExtentSize = attr.fsx_extsize;
    return 0;
}

int CLibraryCalls::GetXfsGeometry(const char* pszDir, CXfsGeometry& rGeometry) {
    LinuxXfsGeometry geometry;
    memset(&geometry, 0, sizeof geometry);
    if (IoctlDirectory(pszDir, LINUX_XFS_IOC_FSGEOMETRY_V1, &geometry) != 0) return -1;
    rGeometry = {geometry.blocksize, geometry.inodesize, geometry.agblocks};
    return 0;
}

int CLibraryCalls::GetBtrfsFileSystem(const char* pszDir, CBtrfsFileSystem& rFileSystem) {
    LinuxBtrfsFsInfo info;
    memset(&info, 0, sizeof info);
    if (IoctlDirectory(pszDir, LINUX_BTRFS_IOC_FS_INFO, &info) != 0) return -1;
    memcpy(rFileSystem.m_abFsid, info.fsid, sizeof rFileSystem.m_abFsid);
    rFileSystem.m_nMaxDeviceId = info.max_id;
    rFileSystem.m_nNodeSize = info.nodesize;
    rFileSystem.m_nSectorSize = info.sectorsize;
    return 0;
}

int CLibraryCalls::GetBtrfsDevice(const char* pszDir, uint64_t nDeviceId, CBtrfsDevice& rDevice) {
    // 4 KiB, most of it the device's path: not on the stack.
    CPlatformBlock block(PlatformAllocOrEnd(sizeof(LinuxBtrfsDevInfo)));
    auto* pInfo = static_cast<LinuxBtrfsDevInfo*>(block.Get());
    memset(pInfo, 0, sizeof *pInfo);
    pInfo->devid = nDeviceId;  // its UUID left zero: by id alone
    if (IoctlDirectory(pszDir, LINUX_BTRFS_IOC_DEV_INFO, pInfo) != 0) return -1;
    // The kernel gives no path for a missing device, so an empty one marks it as not present.
    rDevice = {pInfo->total_bytes, pInfo->bytes_used, pInfo->path[0] != '\0'};
    return 0;
}

int CLibraryCalls::GetBtrfsChunkKinds(const char* pszDir, CBtrfsChunkKinds& rKinds) {
    static_assert(
        sizeof(LinuxBtrfsSpaceArgs::spaces) / sizeof(LinuxBtrfsSpaceInfo) == BTRFS_MAX_CHUNK_KINDS,
        "a slot for each kind");
    LinuxBtrfsSpaceArgs args;
    memset(&args, 0, sizeof args);
    // Tells the kernel how many entries it may write after the header; the assertion above keeps
    // that number equal to the room in args.
    args.header.space_slots = BTRFS_MAX_CHUNK_KINDS;
    if (IoctlDirectory(pszDir, LINUX_BTRFS_IOC_SPACE_INFO, &args) != 0) return -1;
    rKinds.m_nCount = 0;
    // The second bound keeps both arrays within their size whatever count comes back.
    for (uint64_t i = 0; i < args.header.total_spaces && i < BTRFS_MAX_CHUNK_KINDS; ++i) {
        rKinds.m_anFlags[rKinds.m_nCount++] = args.spaces[i].flags;
    }
    return 0;
}

// The ioctl answers 1, not 0, for any subvolume but the top level.
int CLibraryCalls::GetBtrfsSubvolume(const char* pszDir, CBtrfsSubvolume& rSubvolume) {
    LinuxBtrfsSubvolInfo info;
    memset(&info, 0, sizeof info);
    if (IoctlDirectory(pszDir, LINUX_BTRFS_IOC_GET_SUBVOL_INFO, &info) == -1) return -1;
    rSubvolume = {info.treeid, (info.flags & LINUX_BTRFS_ROOT_SUBVOL_RDONLY) != 0};
    // The ioctl's 1 is not passed on, as callers expect 0 for success.
    return 0;
}

CNeverDestroyed<CLibraryCalls> g_libraryCalls;

}  // namespace

CPosixCalls& PosixLibraryCalls() { return g_libraryCalls.Get(); }

int StatvfsRetrying(CPosixCalls& rCalls, const char* pszPath, struct statvfs& rStat) {
    const int STATVFS_TRIES = 64;
    int nResult = rCalls.Statvfs(pszPath, &rStat);
    // The first try is made above, so counting from 1 gives 64 tries in all. Any error but EINTR
    // ends the loop at once.
    for (int nTry = 1; nResult != 0 && errno == EINTR && nTry < STATVFS_TRIES; ++nTry) {
        nResult = rCalls.Statvfs(pszPath, &rStat);
    }
    // Unlike the interface's methods, this returns the error itself; if all 64 tries are
    // interrupted, that is EINTR.
    return nResult == 0 ? 0 : errno;
}
