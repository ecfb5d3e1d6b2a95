#include "posix/PosixSystem.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include "posix/BtrfsRoom.h"
#include "posix/DiskQuota.h"
#include "posix/FileRoom.h"
#include "posix/MountTable.h"
#include "posix/NfsQuota.h"
#include "posix/Ntfs3Table.h"
#include "posix/PosixPath.h"
#include "posix/StandardError.h"
#include "posix/StoreIdentity.h"
#include "support/Support.h"
#include "system/NeverDestroyed.h"
#include "system/Platform.h"

namespace {

CNeverDestroyed<CPosixSystem> g_system;

}  // namespace

CSystem& PlatformSystem() { return g_system.Get(); }

uint64_t WritableFreeBytes(const struct statvfs& rStat) {
    if ((rStat.f_flag & ST_RDONLY) != 0) return 0;
    if (rStat.f_files > 0 && rStat.f_favail == 0) return 0;
    return SaturatingMultiply(rStat.f_bavail, rStat.f_frsize);
}

namespace {

// What a failed call's errno value says, once: its Win32 code and the words
// the C library gives it (glibc's, on every C library, so that a message
// reads the same with any). An errno value not listed is ERROR_GEN_FAILURE.
struct CErrnoTranslation {
    int m_nErrno;
    DWORD m_dwCode;
    const char* m_pszReason;
};

const CErrnoTranslation ERRNO_TRANSLATIONS[] = {
    {ENOENT, ERROR_PATH_NOT_FOUND, "No such file or directory"},
    {ENOTDIR, ERROR_PATH_NOT_FOUND, "Not a directory"},
    {EACCES, ERROR_ACCESS_DENIED, "Permission denied"},
    {EPERM, ERROR_ACCESS_DENIED, "Operation not permitted"},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE, "File name too long"},
    {ELOOP, ERROR_BAD_PATHNAME, "Too many levels of symbolic links"},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY, "Cannot allocate memory"},
    {EIO, ERROR_READ_FAULT, "Input/output error"},
    {ENODEV, ERROR_NOT_READY, "No such device"},
    {ENXIO, ERROR_NOT_READY, "No such device or address"},
    {ENOMEDIUM, ERROR_NOT_READY, "No medium found"},
    {ENOTCONN, ERROR_NOT_READY, "Transport endpoint is not connected"},
    {ESTALE, ERROR_NOT_READY, "Stale file handle"},
    {ENOSYS, ERROR_NOT_SUPPORTED, "Function not implemented"},
    {EOVERFLOW, ERROR_NOT_SUPPORTED, "Value too large for defined data type"},
    {EINVAL, ERROR_INVALID_PARAMETER, "Invalid argument"},
    {EFAULT, ERROR_INVALID_PARAMETER, "Bad address"},
    {EINTR, ERROR_GEN_FAILURE, "Interrupted system call"},
    {ETIMEDOUT, ERROR_GEN_FAILURE, "Connection timed out"},
};

const CErrnoTranslation* FindTranslation(int nErrno) {
    for (const CErrnoTranslation& translation : ERRNO_TRANSLATIONS) {
        if (translation.m_nErrno == nErrno) return &translation;
    }
    return nullptr;
}

}  // namespace

DWORD Win32ErrorFromErrno(int nErrno) {
    const CErrnoTranslation* pTranslation = FindTranslation(nErrno);
    return pTranslation != nullptr ? pTranslation->m_dwCode : ERROR_GEN_FAILURE;
}

const char* ReasonOfErrno(int nErrno, char (&szUnlisted)[REASON_BUFFER_SIZE]) {
    const CErrnoTranslation* pTranslation = FindTranslation(nErrno);
    if (pTranslation != nullptr) return pTranslation->m_pszReason;
    // "errno " and at most 10 digits, written backwards from the end.
    const char szPrefix[] = "errno ";
    char* pchEnd = szUnlisted + REASON_BUFFER_SIZE - 1;
    *pchEnd = '\0';
    char* pszReason = WriteDecimal(static_cast<unsigned>(nErrno), pchEnd) - (sizeof szPrefix - 1);
    memcpy(pszReason, szPrefix, sizeof szPrefix - 1);
    return pszReason;
}

CPosixSystem::CPosixSystem(CPosixCalls& rCalls) : m_rCalls(rCalls), m_szReason() {}

void CPosixSystem::PrepareProcess() {}

DWORD CPosixSystem::GetFreeBytes(const char* pszDir, uint64_t& nFreeBytes, const char*& pszReason) {
    nFreeBytes = 0;
    pszReason = nullptr;
    CPosixPath path(pszDir);
    int nErrno = GetRoom(path.Get(), 0, nFreeBytes);
    if (nErrno == 0) return ERROR_SUCCESS;
    pszReason = ReasonOfErrno(nErrno, m_szReason);
    return Win32ErrorFromErrno(nErrno);
}

// The free counts first, then only where they can mislead, the file system's
// own rules: the type from statfs says which. Where stat fails although
// statvfs worked, the target is taken as a directory of unknown size (on
// ext4 its size then bounds no cluster). 0, or the errno value of the
// failure (ENOTDIR for a target that is not a directory).
int CPosixSystem::GetRoom(const char* pszPath, int nDepth, uint64_t& nRoom) {
    struct statvfs st;
    int nErrno = StatvfsRetrying(m_rCalls, pszPath, st);
    if (nErrno != 0) return nErrno;
    struct stat stTarget;
    bool bStat = m_rCalls.Stat(pszPath, &stTarget) == 0;
    if (!bStat) {
        // Read as a directory that is not setgid, on no known device.
        stTarget.st_mode = S_IFDIR;
        stTarget.st_dev = 0;
    } else if (!S_ISDIR(stTarget.st_mode)) {
        return ENOTDIR;
    }
    nRoom = WritableFreeBytes(st);
    struct statfs stFs;
    if (nRoom == 0 || m_rCalls.Statfs(pszPath, &stFs) != 0) return 0;
    unsigned long nType = static_cast<unsigned long>(stFs.f_type);

    if (IsStoppedByError(pszPath, nType)) {
        nRoom = 0;
        return 0;
    }

    if (nType == LINUX_OVERLAYFS_SUPER_MAGIC) {
        // What is written lands in the upper directory (GetFreeBytes).
        COverlayUpper upper;
        NUpperProof nProof = UpperNone;
        {
            // The table is not kept while the upper's own room is found.
            CMountTable table;
            CMountLine line;
            if (table.Read(m_rCalls) && table.FindMountOf(m_rCalls, pszPath, line)) {
                nProof = upper.Find(m_rCalls, line, pszPath, st, nDepth);
            }
        }
        uint64_t nUpperRoom = 0;
        if (nProof >= UpperUnproven && GetRoom(upper.GetPath(), nDepth + 1, nUpperRoom) == 0 &&
            nUpperRoom < nRoom) {
            nRoom = nUpperRoom;
        }
        return 0;
    }

    CFileSystemFacts facts = {nType, st.f_frsize, ExtExtents};
    if (MayHaveDiskQuotas(nType)) {
        // Opened once for its flags and its quotas.
        int nFd = m_rCalls.OpenDirectory(pszPath);
        if (nType == LINUX_EXT4_SUPER_MAGIC) {
            facts.m_nMapping = GetExtMapping(nFd, pszPath);
            uint64_t nDirectoryBytes = bStat ? SaturatingMultiply(stTarget.st_blocks, 512) : 0;
            facts.m_nClusterSize = ExtClusterBound(st.f_frsize, st.f_bfree, nDirectoryBytes);
        } else if (nType == LINUX_XFS_SUPER_MAGIC) {
            GetXfsFacts(pszPath, facts);
        }
        if (nFd >= 0) {
            uint64_t nQuotaRoom = GetDiskQuotaRoom(m_rCalls, nFd, stTarget);
            if (nQuotaRoom < nRoom) nRoom = nQuotaRoom;
            m_rCalls.CloseDirectory(nFd);
        }
    } else if (nType == LINUX_BTRFS_SUPER_MAGIC) {
        nRoom = GetBtrfsRoom(m_rCalls, pszPath, nRoom);
    } else if (nType == LINUX_NTFS3_SUPER_MAGIC) {
        facts.m_nTableGrowth = GetNtfs3TableGrowth(m_rCalls, stTarget.st_dev, st.f_frsize);
    } else if (nType == LINUX_NFS_SUPER_MAGIC) {
        // The server's quotas count what the file takes there, without the
        // client's rounding of its free blocks.
        uint64_t nQuotaRoom = LargestFileOnNfsServer(GetNfsQuotaRoom(m_rCalls, pszPath, stTarget));
        nRoom = LargestFileIn(facts, nRoom);
        if (nQuotaRoom < nRoom) nRoom = nQuotaRoom;
        return 0;
    }
    nRoom = LargestFileIn(facts, nRoom);
    return 0;
}

NExtMapping CPosixSystem::GetExtMapping(int nFd, const char* pszPath) {
    unsigned int nFlags = 0;
    if (nFd >= 0 && m_rCalls.GetOpenInodeFlags(nFd, nFlags) == 0 &&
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

bool CPosixSystem::IsStoppedByError(const char* pszPath, unsigned long nType) {
    if (nType == LINUX_XFS_SUPER_MAGIC) {
        unsigned int nFlags = 0;
        return m_rCalls.GetInodeFlags(pszPath, nFlags) != 0 && errno == EIO;
    }
    if (nType != LINUX_EXT4_SUPER_MAGIC && nType != LINUX_BTRFS_SUPER_MAGIC) return false;
    // The mount's own options where the kernel gives them alone (statmount);
    // else from the mount table.
    char achOptions[512];
    if (m_rCalls.GetSuperOptions(pszPath, achOptions, sizeof achOptions) == 0) {
        return HasOption(achOptions, strlen(achOptions), "emergency_ro", "shutdown");
    }
    // Most tables fit this block: the check of every ext4 directory makes no
    // allocation for it.
    char achFirst[4096];
    CMountTable table;
    CMountLine line;
    return table.Read(m_rCalls, achFirst, sizeof achFirst) &&
           table.FindMountOf(m_rCalls, pszPath, line) &&
           HasSuperOption(line, "emergency_ro", "shutdown");
}

void CPosixSystem::GetXfsFacts(const char* pszPath, CFileSystemFacts& rFacts) {
    uint32_t nHintFlags = 0, nExtentSize = 0;
    if (m_rCalls.GetExtentSizeHint(pszPath, nHintFlags, nExtentSize) == 0 &&
        (nHintFlags & (LINUX_FS_XFLAG_EXTSZINHERIT | LINUX_FS_XFLAG_EXTSIZE)) != 0) {
        rFacts.m_nExtentHint = nExtentSize;
    }
    CXfsGeometry geometry;
    if (m_rCalls.GetXfsGeometry(pszPath, geometry) == 0) {
        rFacts.m_nInodeChunkBlocks =
            XfsInodeChunkBlocks(geometry.m_nBlockSize, geometry.m_nInodeSize, geometry.m_nAgBlocks);
    }
}

int CPosixSystem::IsSameVolume(const char* pszDir1, const char* pszDir2) {
    CPosixPath path1(pszDir1), path2(pszDir2);
    return IsSameStore(m_rCalls, path1.Get(), path2.Get());
}

void CPosixSystem::ShowMessageBox(const char* pszCaption, const char* pszText) {
    WriteMessage(m_rCalls, pszCaption, pszText);
}
