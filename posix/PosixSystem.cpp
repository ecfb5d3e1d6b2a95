#include "posix/PosixSystem.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include "posix/BtrfsRoom.h"
#include "posix/DiskQuota.h"
#include "posix/FileRoom.h"
#include "posix/MountTable.h"
#include "posix/PosixPath.h"
#include "posix/StandardError.h"
#include "posix/StoreIdentity.h"
#include "support/Support.h"
#include "system/Platform.h"

namespace {

CPosixSystem g_system;

}  // namespace

CSystem& PlatformSystem() { return g_system; }

uint64_t WritableFreeBytes(const struct statvfs& rStat) {
    if ((rStat.f_flag & ST_RDONLY) != 0) return 0;
    if (rStat.f_files > 0 && rStat.f_favail == 0) return 0;
    return SaturatingMultiply(rStat.f_bavail, rStat.f_frsize);
}

DWORD Win32ErrorFromErrno(int nErrno) {
    switch (nErrno) {
        case ENOENT:
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ELOOP:
            return ERROR_BAD_PATHNAME;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EIO:
            return ERROR_READ_FAULT;
        case ENODEV:
        case ENXIO:
        case ENOMEDIUM:
        case ENOTCONN:
        case ESTALE:
            return ERROR_NOT_READY;
        case ENOSYS:
        case EOVERFLOW:
            return ERROR_NOT_SUPPORTED;
        case EINVAL:
        case EFAULT:
            return ERROR_INVALID_PARAMETER;
        default:
            return ERROR_GEN_FAILURE;
    }
}

CPosixSystem::CPosixSystem(CPosixCalls& rCalls) : m_rCalls(rCalls) {}

void CPosixSystem::PrepareProcess() {}

DWORD CPosixSystem::GetFreeBytes(const char* pszDir, uint64_t& nFreeBytes) {
    nFreeBytes = 0;
    CPosixPath path(pszDir);
    return GetRoom(path.Get(), 0, nFreeBytes);
}

// The free counts first, then only where they can mislead, the file system's
// own rules: the type from statfs says which. Where stat fails although
// statvfs worked, the room found is taken as it is.
DWORD CPosixSystem::GetRoom(const char* pszPath, int nDepth, uint64_t& nRoom) {
    struct statvfs st;
    int nErrno = StatvfsRetrying(m_rCalls, pszPath, st);
    if (nErrno != 0) return Win32ErrorFromErrno(nErrno);
    struct stat stTarget;
    if (m_rCalls.Stat(pszPath, &stTarget) != 0) {
        // Read as a directory that is not setgid, on no known device.
        stTarget.st_mode = S_IFDIR;
        stTarget.st_dev = 0;
    } else if (!S_ISDIR(stTarget.st_mode)) {
        return ERROR_PATH_NOT_FOUND;
    }
    nRoom = WritableFreeBytes(st);
    struct statfs stFs;
    if (nRoom == 0 || m_rCalls.Statfs(pszPath, &stFs) != 0) return ERROR_SUCCESS;
    unsigned long nType = static_cast<unsigned long>(stFs.f_type);

    if (nType == LINUX_OVERLAYFS_SUPER_MAGIC) {
        // What is written lands in the upper directory: its room is the
        // overlay's. Out of reach (a container), the overlay's figures stand.
        CMountTable table;
        CMountLine line;
        if (nDepth >= MAX_OVERLAY_DEPTH || !table.Read(m_rCalls) ||
            !table.FindMountOf(m_rCalls, pszPath, line)) {
            return ERROR_SUCCESS;
        }
        char* pszUpper = GetOverlayUpper(line);
        if (pszUpper == nullptr) return ERROR_SUCCESS;
        struct stat stUpper;
        struct statvfs stvUpper;
        if (ReachUpper(m_rCalls, pszUpper, st, stUpper, stvUpper)) {
            uint64_t nUpperRoom = 0;
            if (GetRoom(pszUpper, nDepth + 1, nUpperRoom) == ERROR_SUCCESS) nRoom = nUpperRoom;
        }
        PlatformFree(pszUpper);
        return ERROR_SUCCESS;
    }

    CFileSystemFacts facts = {nType, st.f_frsize, ExtExtents};
    if (MayHaveDiskQuotas(nType)) {
        // Opened once for its flags and its quotas. What a file takes beyond
        // its data counts against the quotas too.
        int nFd = m_rCalls.OpenDirectory(pszPath);
        if (nType == LINUX_EXT4_SUPER_MAGIC) facts.m_nMapping = GetExtMapping(nFd, pszPath);
        if (nFd >= 0) {
            uint64_t nQuotaRoom = GetDiskQuotaRoom(m_rCalls, nFd, stTarget);
            if (nQuotaRoom < nRoom) nRoom = nQuotaRoom;
            m_rCalls.CloseDirectory(nFd);
        }
    } else if (nType == LINUX_BTRFS_SUPER_MAGIC) {
        uint64_t nBtrfsRoom = GetBtrfsRoom(m_rCalls, pszPath);
        if (nBtrfsRoom < nRoom) nRoom = nBtrfsRoom;
    }
    nRoom = LargestFileIn(facts, nRoom);
    return ERROR_SUCCESS;
}

// ext4 sets the extents flag on every inode it makes on a file system with
// extents, so a directory with it gives its new files extents. Without it
// (or where the flags cannot be read, or the directory not opened: nFd -1)
// the mount's type decides: ext2 and ext3 mount no file system with extents.
NExtMapping CPosixSystem::GetExtMapping(int nFd, const char* pszPath) {
    unsigned int nFlags = 0;
    if (nFd >= 0 && m_rCalls.IoctlOpenDirectory(nFd, LINUX_FS_IOC_GETFLAGS, &nFlags) == 0 &&
        (nFlags & LINUX_FS_EXTENT_FL) != 0) {
        return ExtExtents;
    }
    CMountTable table;
    CMountLine line;
    if (table.Read(m_rCalls) && table.FindMountOf(m_rCalls, pszPath, line) &&
        (IsMountType(line, "ext2") || IsMountType(line, "ext3"))) {
        return ExtPointerBlocks;
    }
    return ExtEither;
}

int CPosixSystem::IsSameVolume(const char* pszDir1, const char* pszDir2) {
    CPosixPath path1(pszDir1), path2(pszDir2);
    return IsSameStore(m_rCalls, path1.Get(), path2.Get());
}

void CPosixSystem::ShowMessageBox(const char* pszCaption, const char* pszText) {
    WriteMessage(m_rCalls, pszCaption, pszText);
}
