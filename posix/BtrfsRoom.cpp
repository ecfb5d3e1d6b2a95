#include "posix/BtrfsRoom.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "posix/BtrfsMetadata.h"
#include "posix/BtrfsProfile.h"
#include "posix/BtrfsQuota.h"
#include "support/Support.h"
#include "system/Platform.h"

namespace {

struct CSysfsFigure {
    const char* pszName;
    uint64_t* pnValue;
};

// Reads each figure from the file of its name in the folder that szFile
// names up to pchName; false where one does not read.
bool ReadFigures(CPosixCalls& rCalls, char* szFile, char* pchName, const CSysfsFigure* pFigures,
                 size_t nFigures) {
    for (size_t i = 0; i < nFigures; ++i) {
        memcpy(pchName, pFigures[i].pszName, strlen(pFigures[i].pszName) + 1);
        char achValue[32];
        ssize_t cchValue = rCalls.ReadFile(szFile, achValue, sizeof achValue);
        if (cchValue < 0 ||
            !ReadSysfsNumber(achValue, static_cast<size_t>(cchValue), *pFigures[i].pnValue)) {
            return false;
        }
    }
    return true;
}

// The room the level-0 quota group leaves; 2^64 - 1 without a bound, or
// where a figure does not read.
uint64_t GetQuotaGroupRoom(CPosixCalls& rCalls, const CBtrfsFileSystem& fsInfo,
                           uint64_t nSubvolumeId) {
    char szFile[QUOTA_GROUP_FOLDER_SIZE + 32];
    char* pchName = QuotaGroupFolder(fsInfo.m_abFsid, nSubvolumeId, szFile);
    CQuotaGroupFigures figures;
    const CSysfsFigure flags = {"limit_flags", &figures.m_nLimitFlags};
    // Without a bound there is nothing more to read.
    if (!ReadFigures(rCalls, szFile, pchName, &flags, 1) ||
        (figures.m_nLimitFlags & (QUOTA_LIMIT_REFERENCED | QUOTA_LIMIT_EXCLUSIVE)) == 0) {
        return UINT64_MAX;
    }
    const CSysfsFigure arrFigures[] = {
        {"max_referenced", &figures.m_nMaxReferenced},
        {"referenced", &figures.m_nReferenced},
        {"max_exclusive", &figures.m_nMaxExclusive},
        {"exclusive", &figures.m_nExclusive},
        {"rsv_data", &figures.m_nReservedData},
        {"rsv_meta_pertrans", &figures.m_nReservedMetaPerTrans},
        {"rsv_meta_prealloc", &figures.m_nReservedMetaPrealloc},
    };
    if (!ReadFigures(rCalls, szFile, pchName, arrFigures, sizeof arrFigures / sizeof *arrFigures)) {
        return UINT64_MAX;
    }
    return LargestFileInQuota(QuotaGroupRoom(figures), fsInfo.m_nSectorSize, fsInfo.m_nNodeSize);
}

// Reads the figures from /sys/fs/btrfs/UUID/allocation/NAME; false where one
// does not read.
bool ReadAllocation(CPosixCalls& rCalls, const CBtrfsFileSystem& fsInfo,
                    const CSysfsFigure* pFigures, size_t nFigures) {
    char szFile[QUOTA_GROUP_FOLDER_SIZE + 48];
    char* pchName = BtrfsFolder(fsInfo.m_abFsid, szFile);
    static const char ALLOCATION[] = "allocation/";
    memcpy(pchName, ALLOCATION, sizeof ALLOCATION);
    pchName += sizeof ALLOCATION - 1;
    return ReadFigures(rCalls, szFile, pchName, pFigures, nFigures);
}

// No more than 1,024 devices are asked, whatever max_id says.
const size_t MAX_DEVICES = 1024;

// The file system's writable devices and the profiles its chunks have.
struct CBtrfsLayout {
    uint64_t m_anUnallocated[MAX_DEVICES];  // beyond the first MiB, which no chunk takes
    uint64_t m_anScratch[MAX_DEVICES];
    size_t m_nDevices;
    uint64_t m_nWritableBytes;
    uint64_t m_nDataProfiles;
    uint64_t m_nMetadataProfiles;
    CBtrfsDevice m_device;
    CBtrfsChunkKinds m_kinds;
};

// Reads the devices (BTRFS_IOC_DEV_INFO, ids from 1 to max_id, a removed
// device leaving a gap; one missing from a degraded mount has no path and
// takes no chunk) and the profiles (BTRFS_IOC_SPACE_INFO); false where any
// does not read.
bool ReadLayout(CPosixCalls& rCalls, const char* pszDir, const CBtrfsFileSystem& fsInfo,
                CBtrfsLayout& rLayout) {
    const uint64_t UNUSED_START = uint64_t{1} << 20;
    rLayout.m_nDevices = 0;
    rLayout.m_nWritableBytes = 0;
    for (uint64_t nDevice = 1; nDevice <= fsInfo.m_nMaxDeviceId && nDevice <= MAX_DEVICES;
         ++nDevice) {
        if (rCalls.GetBtrfsDevice(pszDir, nDevice, rLayout.m_device) == -1) {
            if (errno != ENODEV) return false;
            continue;
        }
        if (!rLayout.m_device.m_bPresent) continue;
        rLayout.m_anUnallocated[rLayout.m_nDevices++] =
            SaturatingSubtract(rLayout.m_device.m_nTotalBytes,
                               SaturatingAdd(rLayout.m_device.m_nUsedBytes, UNUSED_START));
        rLayout.m_nWritableBytes =
            SaturatingAdd(rLayout.m_nWritableBytes, rLayout.m_device.m_nTotalBytes);
    }
    if (rCalls.GetBtrfsChunkKinds(pszDir, rLayout.m_kinds) == -1) return false;
    rLayout.m_nDataProfiles = 0;
    rLayout.m_nMetadataProfiles = 0;
    for (size_t i = 0; i < rLayout.m_kinds.m_nCount; ++i) {
        uint64_t nFlags = rLayout.m_kinds.m_anFlags[i];
        uint64_t nProfile = nFlags & LINUX_BTRFS_BLOCK_GROUP_PROFILE_MASK;
        // Mixed chunks, data and metadata together, are neither.
        if ((nFlags & LINUX_BTRFS_BLOCK_GROUP_TYPE_MASK) == LINUX_BTRFS_BLOCK_GROUP_DATA) {
            rLayout.m_nDataProfiles |= nProfile;
        } else if ((nFlags & LINUX_BTRFS_BLOCK_GROUP_TYPE_MASK) ==
                   LINUX_BTRFS_BLOCK_GROUP_METADATA) {
            rLayout.m_nMetadataProfiles |= nProfile;
        }
    }
    return true;
}

// What new chunks of data or metadata can hold over the devices' room.
uint64_t GetNewChunkRoom(CBtrfsLayout& rLayout, bool bData) {
    uint64_t nProfiles = bData ? rLayout.m_nDataProfiles : rLayout.m_nMetadataProfiles;
    CBtrfsProfile profile =
        BtrfsProfileOf(BtrfsNextChunkProfile(nProfiles, static_cast<unsigned>(rLayout.m_nDevices)));
    memcpy(rLayout.m_anScratch, rLayout.m_anUnallocated,
           rLayout.m_nDevices * sizeof *rLayout.m_anUnallocated);
    return BtrfsNewChunkRoom(profile, rLayout.m_anScratch, rLayout.m_nDevices,
                             BtrfsMaxChunk(bData, rLayout.m_nWritableBytes));
}

// The metadata figures; false where they do not read (mixed chunks have
// none of their own).
bool ReadMetadata(CPosixCalls& rCalls, const CBtrfsFileSystem& fsInfo,
                  CBtrfsMetadataFigures& rFigures) {
    const CSysfsFigure arrFigures[] = {
        {"metadata/total_bytes", &rFigures.m_nTotal},
        {"metadata/bytes_used", &rFigures.m_nUsed},
        {"metadata/bytes_reserved", &rFigures.m_nReserved},
        {"metadata/bytes_readonly", &rFigures.m_nReadOnly},
        {"global_rsv_size", &rFigures.m_nGlobalReserve},
    };
    rFigures.m_nNodeSize = fsInfo.m_nNodeSize;
    rFigures.m_nNewChunkRoom = 0;
    return ReadAllocation(rCalls, fsInfo, arrFigures, sizeof arrFigures / sizeof *arrFigures);
}

// The data chunks' room, as GetBtrfsRoom counts it, and the superblock
// copies kept out of them; false where a figure does not read.
bool ReadDataChunksRoom(CPosixCalls& rCalls, const CBtrfsFileSystem& fsInfo, uint64_t& nRoom,
                        uint64_t& nReadOnly) {
    uint64_t nTotal = 0, nUsed = 0, nReserved = 0, nPromised = 0;
    const CSysfsFigure arrFigures[] = {
        {"data/total_bytes", &nTotal},       {"data/bytes_used", &nUsed},
        {"data/bytes_readonly", &nReadOnly}, {"data/bytes_reserved", &nReserved},
        {"data/bytes_may_use", &nPromised},
    };
    if (!ReadAllocation(rCalls, fsInfo, arrFigures, sizeof arrFigures / sizeof *arrFigures)) {
        return false;
    }
    nRoom = SaturatingSubtract(nTotal, SaturatingAdd(SaturatingAdd(nUsed, nReadOnly),
                                                     SaturatingAdd(nReserved, nPromised)));
    return true;
}

// The file system's own room for data, where the file system's figures
// say nFsRoom: the metadata and data parts of GetBtrfsRoom's rule.
uint64_t GetDataRoom(CPosixCalls& rCalls, const char* pszDir, const CBtrfsFileSystem& fsInfo,
                     uint64_t nFsRoom) {
    CPlatformBlock block(PlatformAllocOrEnd(sizeof(CBtrfsLayout)));
    auto* pLayout = static_cast<CBtrfsLayout*>(block.Get());
    bool bLayout = ReadLayout(rCalls, pszDir, fsInfo, *pLayout);
    uint64_t nRoom = nFsRoom;
    CBtrfsMetadataFigures metadata;
    bool bNewMetadataChunk = false;
    if (ReadMetadata(rCalls, fsInfo, metadata)) {
        // Where the devices do not read, what new chunks would hold is not
        // known, and no file is refused for it.
        bool bFits = BtrfsCanMakeFile(metadata);
        if (!bFits && bLayout) {
            metadata.m_nNewChunkRoom = GetNewChunkRoom(*pLayout, false);
            bFits = BtrfsCanMakeFile(metadata);
            bNewMetadataChunk = true;
        }
        if (!bFits && bLayout) nRoom = 0;
    }
    uint64_t nChunksRoom = 0, nReadOnly = 0;
    if (nRoom != 0 && ReadDataChunksRoom(rCalls, fsInfo, nChunksRoom, nReadOnly)) {
        if (bLayout) {
            nRoom = nChunksRoom;
            if (!bNewMetadataChunk) nRoom = SaturatingAdd(nRoom, GetNewChunkRoom(*pLayout, true));
        } else {
            nRoom = SaturatingSubtract(nFsRoom, nReadOnly);
        }
    }
    return nRoom;
}

// A directory of the subvolume that holds pszPath, where the btrfs ioctls
// can open it: pszPath itself, else (where the caller may not read it) the
// nearest folder above it in the same subvolume (same device), up to the
// subvolume's root (inode 256). Its file system's figures in rFsInfo. Null
// where none opens; else pszPath or a path the caller frees.
const char* FindBtrfsDirectory(CPosixCalls& rCalls, const char* pszPath,
                               CBtrfsFileSystem& rFsInfo) {
    if (rCalls.GetBtrfsFileSystem(pszPath, rFsInfo) == 0) return pszPath;
    struct stat stTarget;
    if (errno != EACCES || rCalls.Stat(pszPath, &stTarget) != 0) return nullptr;
    const uint64_t SUBVOLUME_ROOT = 256;
    const int MAX_LEVELS = 32;
    size_t cchPath = strlen(pszPath);
    auto* pszDir = static_cast<char*>(PlatformAllocOrEnd(cchPath + 3 * MAX_LEVELS + 1));
    memcpy(pszDir, pszPath, cchPath + 1);
    struct stat stDir = stTarget;
    for (int nLevel = 0; nLevel < MAX_LEVELS && stDir.st_ino != SUBVOLUME_ROOT; ++nLevel) {
        memcpy(pszDir + cchPath, "/..", 4);
        cchPath += 3;
        if (rCalls.Stat(pszDir, &stDir) != 0 || stDir.st_dev != stTarget.st_dev) break;
        if (rCalls.GetBtrfsFileSystem(pszDir, rFsInfo) == 0) return pszDir;
        if (errno != EACCES) break;
    }
    PlatformFree(pszDir);
    return nullptr;
}

}  // namespace

uint64_t GetBtrfsRoom(CPosixCalls& rCalls, const char* pszPath, uint64_t nFsRoom) {
    CBtrfsFileSystem fsInfo;
    memset(&fsInfo, 0, sizeof fsInfo);
    const char* pszDir = FindBtrfsDirectory(rCalls, pszPath, fsInfo);
    if (pszDir == nullptr) {
        // btrfs refuses a write into a read-only subvolume before it asks
        // for permission (btrfs_permission), so access tells it where no
        // ioctl can.
        if (rCalls.Access(pszPath, W_OK) != 0 && errno == EROFS) return 0;
        return nFsRoom;
    }
    CBtrfsSubvolume subvolume;
    uint64_t nRoom = nFsRoom;
    if (rCalls.GetBtrfsSubvolume(pszDir, subvolume) == 0) {
        if (subvolume.m_bReadOnly) {
            nRoom = 0;
        } else {
            nRoom = GetDataRoom(rCalls, pszDir, fsInfo, nFsRoom);
            if (nRoom != 0) {
                uint64_t nGroupRoom = GetQuotaGroupRoom(rCalls, fsInfo, subvolume.m_nTreeId);
                if (nGroupRoom < nRoom) nRoom = nGroupRoom;
            }
        }
    }
    if (pszDir != pszPath) PlatformFree(const_cast<char*>(pszDir));
    return nRoom;
}
