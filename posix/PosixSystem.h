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
    // subvolume allows (BtrfsRoom.h); on the ext family, XFS and f2fs no more
    // than the caller's disk quotas allow (DiskQuota.h), on NFS than the
    // caller's quotas on the server allow (NfsQuota.h), what the file needs
    // beyond its data counting against them too, for root as well; on an
    // overlay, the smaller of its own room and that of its upper directory,
    // found by these same rules, where that can be reached (COverlayUpper,
    // MountTable.h): never the larger, since the path may lead to another
    // file system; none on a file system stopped by an error
    // (IsStoppedByError). A target that exists but is not a directory has no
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
    // How the ext family maps the directory's new files. ext4 sets the
    // extents flag (FS_IOC_GETFLAGS) on every inode it makes on a file system
    // with extents, so a directory with it gives its new files extents.
    // Without it (or where the flags cannot be read, or the directory not
    // opened: nFd -1) the mount's type decides: ext2 and ext3 mount no file
    // system with extents; an ext4 directory without the flag gets the larger
    // of the two mappings.
    NExtMapping GetExtMapping(int nFd, const char* pszPath);
    // A file system stopped by an error refuses every write, though statvfs
    // may not say read-only. ext4 (errors=remount-ro) and btrfs keep
    // SB_RDONLY clear and show it among the superblock's options
    // (fs/ext4/super.c and fs/btrfs/super.c, the show_options functions:
    // "emergency_ro"; ext4 after the shutdown ioctl: "shutdown"), read from
    // statmount for the one mount (Linux 6.11 and later), else from the
    // mount table. A shut down XFS shows nothing there, but opening a
    // directory fails with EIO (fs/xfs/xfs_file.c, xfs_dir_open). Other file
    // systems are not asked.
    bool IsStoppedByError(const char* pszPath, unsigned long nType);
    // XFS: the extent size hint of the directory's new files
    // (FS_IOC_FSGETXATTR: FS_XFLAG_EXTSZINHERIT, as mkfs.xfs -d extszinherit=
    // or xfs_io's extsize set it, or FS_XFLAG_EXTSIZE) and the blocks of a
    // new inode chunk (XFS_IOC_FSGEOMETRY). Both need no privilege, but a
    // directory that opens for reading; where one fails its rule is left
    // out. The inode chunk is kept back even where an allocated inode is
    // free: without privilege no exact count of those can be had
    // (XFS_IOC_FSCOUNTS leaves out what each processor has not yet added,
    // and statfs's f_ffree mixes them with inodes that the free blocks could
    // hold), and the chunk is small beside the room.
    void GetXfsFacts(const char* pszPath, CFileSystemFacts& rFacts);

    CPosixCalls& m_rCalls;
    char m_szReason[REASON_BUFFER_SIZE];
};
