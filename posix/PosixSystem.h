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

// The Win32 error code reported for an errno value: always between 1 and 255
// and never 15, 99 or 250, so that no exit status can be mistaken for another.
DWORD Win32ErrorFromErrno(int nErrno);
// What the C library says of an errno value, in glibc's words; a value it has
// no words for here reads "errno N", written into szUnlisted.
const int REASON_BUFFER_SIZE = 32;
const char* ReasonOfErrno(int nErrno, char (&szUnlisted)[REASON_BUFFER_SIZE]);

class CPosixSystem : public CSystem {
public:
    explicit CPosixSystem(CPosixCalls& rCalls = PosixLibraryCalls());

    // Nothing to prepare.
    void PrepareProcess() override;
    // The largest file the caller can write whole into the directory, as one
    // new file: WritableFreeBytes less what such a file needs beyond its
    // data on that file system (FileRoom.h); on btrfs no more than the
    // subvolume allows (BtrfsRoom.h), elsewhere no more than the caller's
    // disk quotas allow (DiskQuota.h), on NFS than the caller's quotas on
    // the server allow (NfsQuota.h); on an overlay, no more than the room of
    // its upper directory where that can be reached; none on a file system
    // stopped by an error. A target that exists but is not a directory has no
    // room of its own and is ERROR_PATH_NOT_FOUND. A failed statvfs gives the
    // words of its errno value as the reason (ReasonOfErrno), good until the
    // next question.
    DWORD GetFreeBytes(const char* pszDir, uint64_t& nFreeBytes, const char*& pszReason) override;
    // Every letter names the one tree, so the letters say nothing: IsSameStore.
    int IsSameVolume(const char* pszDir1, const char* pszDir2) override;
    // WriteMessage.
    void ShowMessageBox(const char* pszCaption, const char* pszText) override;

private:
    int GetRoom(const char* pszPath, int nDepth, uint64_t& nRoom);
    NExtMapping GetExtMapping(int nFd, const char* pszPath);
    bool IsStoppedByError(const char* pszPath, unsigned long nType);
    // XFS: the extent size hint of the directory's new files and the blocks
    // of a new inode chunk.
    void GetXfsFacts(const char* pszPath, CFileSystemFacts& rFacts);

    CPosixCalls& m_rCalls;
    char m_szReason[REASON_BUFFER_SIZE];
};
