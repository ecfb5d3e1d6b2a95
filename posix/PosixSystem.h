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

#include <stdint.h>
#include <sys/statvfs.h>

#include "posix/PosixCalls.h"
#include "system/System.h"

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
    explicit CPosixSystem(CPosixCalls& rCalls = PosixLibraryCalls());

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

    CPosixCalls& m_rCalls;
};

// The Win32 error code reported for an errno value: always between 1 and 255
// and never 15, 99 or 250, so that no exit status can be mistaken for another.
DWORD Win32ErrorFromErrno(int nErrno);
