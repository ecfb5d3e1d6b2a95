// The Linux answer to CSystem: the room a write by the caller gets in a
// directory, from statvfs and the file system's own rules; whether two
// directories are one store (StoreIdentity.h); a message box on standard
// error (StandardError.h). Paths are read as CPosixPath says; failures are
// reported as Win32 codes from errno (Win32ErrorFromErrno).
#pragma once

#include <stdint.h>
#include <sys/statvfs.h>

#include "posix/FileRoom.h"
#include "posix/PosixCalls.h"
#include "system/System.h"

// The bytes an ordinary caller may still write by the free counts alone:
// f_bavail blocks of f_frsize bytes, held at 2^64 - 1. Blocks a file system
// keeps back for root (ext4 keeps 5 % by default) are not counted, for root
// either, since an installer should not eat the reserve and a root process in
// a container often cannot use it; this is df's Avail column. A file system
// mounted read-only (ST_RDONLY) has no room at all, nor has one that counts
// inodes (f_files above 0) and has none left for the caller (f_favail 0): no
// file can be made there.
uint64_t WritableFreeBytes(const struct statvfs& rStat);

class CPosixSystem : public CSystem {
public:
    explicit CPosixSystem(CPosixCalls& rCalls = PosixLibraryCalls());

    // Nothing to prepare.
    void PrepareProcess() override;
    // The largest file the caller can write whole into the directory, as one
    // new file: WritableFreeBytes less what such a file needs beyond its
    // data on that file system (FileRoom.h); on btrfs no more than the
    // subvolume allows (BtrfsRoom.h), elsewhere no more than the caller's
    // disk quotas allow (DiskQuota.h); on an overlay, the room of its upper
    // directory where that can be reached. A target that exists but is not a
    // directory has no room of its own and is ERROR_PATH_NOT_FOUND.
    DWORD GetFreeBytes(const char* pszDir, uint64_t& nFreeBytes) override;
    // Every letter names the one tree, so the letters say nothing: IsSameStore.
    int IsSameVolume(const char* pszDir1, const char* pszDir2) override;
    // WriteMessage.
    void ShowMessageBox(const char* pszCaption, const char* pszText) override;

private:
    DWORD GetRoom(const char* pszPath, int nDepth, uint64_t& nRoom);
    NExtMapping GetExtMapping(int nFd, const char* pszPath);

    CPosixCalls& m_rCalls;
};

// The Win32 error code reported for an errno value: always between 1 and 255
// and never 15, 99 or 250, so that no exit status can be mistaken for another.
DWORD Win32ErrorFromErrno(int nErrno);
