// CPosixCalls: the calls to the system that the Linux answer makes, as one
// interface, so that a test can answer them: an interrupted statvfs, a short
// or failing write, the mounts, quota groups and disk quotas of any set-up.
// Each asks one question in the program's terms (an ioctl's kernel structure
// stays in the real call) and fails as the C library's call does, with -1
// and errno.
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

// What the kernel tells of a directory's file system, in the program's
// terms; the real calls read them out of the kernel's own structures
// (LinuxKernel.h).
struct CXfsGeometry {
    uint32_t m_nBlockSize;
    uint32_t m_nInodeSize;
    uint32_t m_nAgBlocks;  // the blocks of an allocation group
};
struct CBtrfsFileSystem {
    uint8_t m_abFsid[16];  // its UUID, the name of its folder under /sys/fs/btrfs
    uint64_t m_nMaxDeviceId;
    uint32_t m_nNodeSize;
    uint32_t m_nSectorSize;
};
struct CBtrfsDevice {
    uint64_t m_nTotalBytes;
    uint64_t m_nUsedBytes;  // what its chunks take
    bool m_bPresent;        // false: missing from a degraded mount
};
// The block group flags (LINUX_BTRFS_BLOCK_GROUP_*) of each kind of chunk.
const size_t BTRFS_MAX_CHUNK_KINDS = 32;
struct CBtrfsChunkKinds {
    size_t m_nCount;
    uint64_t m_anFlags[BTRFS_MAX_CHUNK_KINDS];
};
struct CBtrfsSubvolume {
    uint64_t m_nTreeId;  // the subvolume's id
    bool m_bReadOnly;
};
// A UDP peer: its IPv4 (4 bytes) or IPv6 (16 bytes) address and its port.
struct CDatagramPeer {
    uint8_t m_abAddress[16];  // in network order
    uint8_t m_cbAddress;
    uint16_t m_nPort;
};

class CPosixCalls {
public:
    virtual ~CPosixCalls() = default;

    virtual int Statvfs(const char* pszPath, struct statvfs* pStat) = 0;
    virtual int Stat(const char* pszPath, struct stat* pStat) = 0;
    virtual int Statfs(const char* pszPath, struct statfs* pStat) = 0;
    // statx(2) of the path for the fields of nMask, following symbolic links
    // as statvfs does.
    virtual int Statx(const char* pszPath, unsigned int nMask, LinuxStatx* pStatx) = 0;
    // The superblock's own options of the mount that holds the path, as
    // /proc/self/mountinfo's last field shows them without the generic ones
    // ("errors=remount-ro,emergency_ro"; empty where there are none),
    // zero-terminated into pBuffer: statx's unique mount id, then
    // statmount(2), with no table to read. 0, or -1 and errno: ENOSYS where
    // the kernel cannot tell, ERANGE where they do not fit in cb bytes.
    virtual int GetSuperOptions(const char* pszPath, char* pBuffer, size_t cb) = 0;
    // The file's bytes from its start, up to cb of them: the count read.
    virtual ssize_t ReadFile(const char* pszPath, char* pBuffer, size_t cb) = 0;
    // access(2): 0 where the caller may, as its real ids, do what nMode asks.
    virtual int Access(const char* pszPath, int nMode) = 0;
    // What a directory's ioctls tell, each on the directory opened for the
    // call (or, GetOpenInodeFlags, one already open): 0, or -1 and errno.
    // Its inode flags (FS_IOC_GETFLAGS).
    virtual int GetInodeFlags(const char* pszDir, unsigned int& rFlags) = 0;
    virtual int GetOpenInodeFlags(int nFd, unsigned int& rFlags) = 0;
    // The extent size hint it gives its new files (FS_IOC_FSGETXATTR): the
    // FS_XFLAG_* flags and the size in bytes.
    virtual int GetExtentSizeHint(const char* pszDir, uint32_t& rFlags, uint32_t& rExtentSize) = 0;
    // XFS's geometry (XFS_IOC_FSGEOMETRY_V1).
    virtual int GetXfsGeometry(const char* pszDir, CXfsGeometry& rGeometry) = 0;
    // btrfs: the file system (BTRFS_IOC_FS_INFO); a device by its id
    // (BTRFS_IOC_DEV_INFO; ENODEV for the gap a removed device leaves); the
    // kinds of chunks (BTRFS_IOC_SPACE_INFO); the subvolume that holds the
    // directory (BTRFS_IOC_GET_SUBVOL_INFO).
    virtual int GetBtrfsFileSystem(const char* pszDir, CBtrfsFileSystem& rFileSystem) = 0;
    virtual int GetBtrfsDevice(const char* pszDir, uint64_t nDeviceId, CBtrfsDevice& rDevice) = 0;
    virtual int GetBtrfsChunkKinds(const char* pszDir, CBtrfsChunkKinds& rKinds) = 0;
    virtual int GetBtrfsSubvolume(const char* pszDir, CBtrfsSubvolume& rSubvolume) = 0;
    // The directory opened for reading, for the calls on its descriptor that
    // follow: a descriptor, or -1. CloseDirectory closes it.
    virtual int OpenDirectory(const char* pszPath) = 0;
    virtual void CloseDirectory(int nFd) = 0;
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
    // The monotonic clock: clock_gettime(CLOCK_MONOTONIC).
    virtual void GetMonotonicTime(struct timespec* pNow) = 0;
    // One request and its answer over a UDP socket connected to the peer,
    // so that only the peer is heard: the request is sent, sent once more
    // where nothing came in half the time left, and the first datagram that
    // comes by tsDeadline (the monotonic clock) is taken into pReply, cut at
    // cbReply. Its length, or -1 and errno (ETIMEDOUT where none came).
    virtual ssize_t ExchangeDatagram(const CDatagramPeer& peer, const void* pRequest,
                                     size_t cbRequest, void* pReply, size_t cbReply,
                                     const struct timespec& tsDeadline) = 0;
    // The signal mask of the thread (sigprocmask(2)) and the signals pending
    // for it (sigpending(2)).
    virtual int SigProcMask(int nHow, const sigset_t* pSet, sigset_t* pOld) = 0;
    virtual int SigPending(sigset_t* pSet) = 0;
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
