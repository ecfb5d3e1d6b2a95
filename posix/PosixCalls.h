// CPosixCalls: the calls to the system that the Linux answer makes, as one
// interface, so that a test can answer them: an interrupted statvfs, a short
// or failing write, the mounts, quota groups and disk quotas of any set-up. Each fails as
// the C library's call does, with -1 and errno.
#pragma once

#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <time.h>

#include "posix/LinuxKernel.h"

class CPosixCalls {
public:
    virtual ~CPosixCalls() = default;

    virtual int Statvfs(const char* pszPath, struct statvfs* pStat) = 0;
    virtual int Stat(const char* pszPath, struct stat* pStat) = 0;
    virtual int Statfs(const char* pszPath, struct statfs* pStat) = 0;
    // statx(2) of the path for the fields of nMask, following symbolic links
    // as statvfs does.
    virtual int Statx(const char* pszPath, unsigned int nMask, LinuxStatx* pStatx) = 0;
    // The file's bytes from its start, up to cb of them: the count read.
    virtual ssize_t ReadFile(const char* pszPath, char* pBuffer, size_t cb) = 0;
    // ioctl(2) on the directory, opened for the call: the ioctl's result.
    virtual int IoctlDirectory(const char* pszPath, unsigned long nRequest, void* pArg) = 0;
    // The directory opened for reading, for the calls on its descriptor that
    // follow: a descriptor, or -1. CloseDirectory closes it.
    virtual int OpenDirectory(const char* pszPath) = 0;
    virtual void CloseDirectory(int nFd) = 0;
    virtual int IoctlOpenDirectory(int nFd, unsigned long nRequest, void* pArg) = 0;
    // quotactl_fd(2) on the open directory (Linux 5.14 and later).
    virtual int QuotactlOpenDirectory(int nFd, unsigned int nCommand, unsigned int nId,
                                      void* pArg) = 0;
    // quotactl(2) on the block device at the path.
    virtual int QuotactlDevice(const char* pszDevice, unsigned int nCommand, unsigned int nId,
                               void* pArg) = 0;
    virtual int Uname(struct utsname* pName) = 0;
    // The caller's effective user and group ids, which new files get.
    virtual void GetEffectiveIds(uid_t& rUid, gid_t& rGid) = 0;
    // The time of day, in seconds since 1970.
    virtual int64_t GetTime() = 0;
    virtual ssize_t Write(int nFd, const void* pBuffer, size_t cb) = 0;
    virtual int Poll(struct pollfd* pPollFds, nfds_t nFds, int nTimeoutMs) = 0;
    // Takes a pending signal of the set, waiting up to the timeout.
    virtual int SigTimedWait(const sigset_t* pSet, siginfo_t* pInfo,
                             const struct timespec* pTimeout) = 0;

protected:
    CPosixCalls() = default;
    CPosixCalls(const CPosixCalls&) = default;
    CPosixCalls& operator=(const CPosixCalls&) = default;
};

// The calls as the C library and the kernel answer them.
CPosixCalls& PosixLibraryCalls();

// statvfs of the path, asked again while it is interrupted, but 64 times at
// most: a file system that answers EINTR every time must not keep the program
// spinning. 0, or the errno value of the last try.
int StatvfsRetrying(CPosixCalls& rCalls, const char* pszPath, struct statvfs& rStat);
