// The POSIX answer to CSystem.
//
// A Windows path names a path of the one POSIX tree: the drive letter and its
// colon are dropped and backslashes become slashes, so c:\ and d:\ both name /
// and d:\srv\data names /srv/data. Free space comes from statvfs, counted as
// the room a write by the caller gets (WritableFreeBytes), bounded on btrfs by
// the subvolume's quota group. Whether two directories share a store is read
// from the mounts the kernel lists for this process. Failures are reported as
// Win32 codes from errno (Win32ErrorFromErrno). A message box is written to
// standard error and never waits for anyone.
#pragma once

#include <poll.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include "win32/System.h"
#include "win32/posix/LinuxKernel.h"

// The calls the POSIX answer makes to the system, as a table, so that a test
// can answer them (an interrupted statvfs, a short or failing write, the
// mounts and quota groups of any set-up). Each fails with -1 and errno.
struct CPosixCalls {
    int (*m_pfnStatvfs)(const char* pszPath, struct statvfs* pStat);
    int (*m_pfnStat)(const char* pszPath, struct stat* pStat);
    ssize_t (*m_pfnWrite)(int nFd, const void* pBuffer, size_t cb);
    int (*m_pfnPoll)(struct pollfd* pPollFds, nfds_t nFds, int nTimeoutMs);
    int (*m_pfnStatfs)(const char* pszPath, struct statfs* pStat);
    // statx(2) of the path for the fields of nMask, following symbolic links
    // as statvfs does.
    int (*m_pfnStatx)(const char* pszPath, unsigned int nMask, LinuxStatx* pStatx);
    // The file's bytes from its start, up to cb of them: the count read.
    ssize_t (*m_pfnReadFile)(const char* pszPath, char* pBuffer, size_t cb);
    // ioctl(2) on the directory, opened for the call: the ioctl's result.
    int (*m_pfnIoctlDirectory)(const char* pszPath, unsigned long nRequest, void* pArg);
};

// The C library's own.
const CPosixCalls& PosixLibraryCalls();

// The free bytes are those an ordinary caller can write, f_bavail blocks of
// f_frsize bytes, held at 2^64 - 1: blocks a file system keeps back for root
// (ext4 keeps 5 % by default) are not counted, for root either, since an
// installer should not eat the reserve and a root process in a container
// often cannot use it; this is df's Avail column. A file system mounted
// read-only (ST_RDONLY) has no room at all, nor has one that counts inodes
// (f_files above 0) and has none left for the caller (f_favail 0): no file
// can be made there.
uint64_t WritableFreeBytes(const struct statvfs& rStat);

class CPosixSystem : public CSystem {
public:
    explicit CPosixSystem(const CPosixCalls& calls = PosixLibraryCalls());

    // Nothing to prepare.
    void PrepareProcess() override;
    // statvfs of the path (interrupted calls are asked again, 64 times at
    // most); a target that exists but is not a directory has no room of its
    // own and is ERROR_PATH_NOT_FOUND; a path of 4096 bytes or more after its
    // letter is ERROR_FILENAME_EXCED_RANGE. On btrfs the room is at most what
    // the level-0 quota group of the directory's subvolume leaves
    // (QuotaGroupRoom); where that cannot be read, the file system's.
    DWORD GetFreeBytes(const char* pszDir, uint64_t& nFreeBytes) override;
    // Every letter names the one tree, so the letters say nothing. The two
    // are one store when they lie on one device, on mounts of one superblock
    // (bind mounts, btrfs subvolumes), or when one is an overlay whose upper
    // directory is on the other's store; where the upper directory cannot be
    // reached (a container), when the overlay's totals (block size, fragment
    // size, blocks) equal the other's. Where any of it cannot be read, one
    // store.
    int IsSameVolume(const char* pszDir1, const char* pszDir2) override;
    // Writes the caption and the text, each followed by a line feed, to
    // standard error as one message. Whatever becomes of the write, the
    // caller goes on: the box is no part of the answer.
    void ShowMessageBox(const char* pszCaption, const char* pszText) override;

private:
    struct CStoreIdentity;
    class CMountSnapshot;

    int StatvfsRetrying(const char* pszPath, struct statvfs& rStat);
    uint64_t GetQuotaGroupRoom(const char* pszPath);
    bool ReadMountSnapshot(CMountSnapshot& rSnapshot);
    bool IdentifyStore(const char* pszPath, const struct stat& st, const struct statvfs& stv,
                       const CMountSnapshot& snapshot, int nDepth, CStoreIdentity& rIdentity);
    void WriteToStandardError(const char* pch, size_t cb);

    const CPosixCalls m_calls;
};

// The Win32 error code reported for an errno value: always between 1 and 255
// and never 15, 99 or 250, so that no exit status can be mistaken for another.
DWORD Win32ErrorFromErrno(int nErrno);
