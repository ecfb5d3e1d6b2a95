#include "posix/BtrfsRoom.h"

#include <errno.h>
#include <string.h>

#include "posix/BtrfsMetadata.h"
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
uint64_t GetQuotaGroupRoom(CPosixCalls& rCalls, const LinuxBtrfsFsInfo& fsInfo,
                           uint64_t nSubvolumeId) {
    char szFile[QUOTA_GROUP_FOLDER_SIZE + 32];
    char* pchName = QuotaGroupFolder(fsInfo.fsid, nSubvolumeId, szFile);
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
    return LargestFileInQuota(QuotaGroupRoom(figures), fsInfo.sectorsize, fsInfo.nodesize);
}

// Whether the metadata space can take a new file; true where its figures do
// not read.
bool CanMakeFile(CPosixCalls& rCalls, const LinuxBtrfsFsInfo& fsInfo, const char* pszPath) {
    // /sys/fs/btrfs/UUID/allocation/NAME
    char szFile[QUOTA_GROUP_FOLDER_SIZE + 48];
    char* pchName = BtrfsFolder(fsInfo.fsid, szFile);
    static const char ALLOCATION[] = "allocation/";
    memcpy(pchName, ALLOCATION, sizeof ALLOCATION);
    pchName += sizeof ALLOCATION - 1;
    CBtrfsMetadataFigures figures;
    const CSysfsFigure arrFigures[] = {
        {"metadata/total_bytes", &figures.m_nTotal},
        {"metadata/bytes_used", &figures.m_nUsed},
        {"metadata/bytes_reserved", &figures.m_nReserved},
        {"metadata/bytes_readonly", &figures.m_nReadOnly},
        {"global_rsv_size", &figures.m_nGlobalReserve},
    };
    if (!ReadFigures(rCalls, szFile, pchName, arrFigures, sizeof arrFigures / sizeof *arrFigures)) {
        return true;
    }
    figures.m_nNodeSize = fsInfo.nodesize;
    figures.m_nUnallocated = 0;
    // Device ids run from 1 to max_id; a removed device leaves a gap. No
    // more than 1,024 are asked, whatever max_id says.
    CPlatformBlock block(PlatformAllocOrEnd(sizeof(LinuxBtrfsDevInfo)));
    auto* pDevice = static_cast<LinuxBtrfsDevInfo*>(block.Get());
    const uint64_t UNUSED_START = uint64_t{1} << 20;  // never in a chunk
    bool bRead = true;
    for (uint64_t nDevice = 1; nDevice <= fsInfo.max_id && nDevice <= 1024; ++nDevice) {
        memset(pDevice, 0, sizeof *pDevice);
        pDevice->devid = nDevice;
        if (rCalls.IoctlDirectory(pszPath, LINUX_BTRFS_IOC_DEV_INFO, pDevice) == -1) {
            if (errno != ENODEV) bRead = false;
            continue;
        }
        figures.m_nUnallocated =
            SaturatingAdd(figures.m_nUnallocated,
                          SaturatingSubtract(pDevice->total_bytes,
                                             SaturatingAdd(pDevice->bytes_used, UNUSED_START)));
    }
    return !bRead || BtrfsCanMakeFile(figures);
}

}  // namespace

uint64_t GetBtrfsRoom(CPosixCalls& rCalls, const char* pszPath) {
    LinuxBtrfsFsInfo fsInfo;
    memset(&fsInfo, 0, sizeof fsInfo);
    LinuxBtrfsSubvolInfo subvolInfo;
    memset(&subvolInfo, 0, sizeof subvolInfo);
    // The subvolume ioctl answers 1, not 0, for any subvolume but the top
    // level: only -1 is a failure.
    if (rCalls.IoctlDirectory(pszPath, LINUX_BTRFS_IOC_FS_INFO, &fsInfo) == -1 ||
        rCalls.IoctlDirectory(pszPath, LINUX_BTRFS_IOC_GET_SUBVOL_INFO, &subvolInfo) == -1) {
        return UINT64_MAX;
    }
    if ((subvolInfo.flags & LINUX_BTRFS_ROOT_SUBVOL_RDONLY) != 0) return 0;
    if (!CanMakeFile(rCalls, fsInfo, pszPath)) return 0;
    return GetQuotaGroupRoom(rCalls, fsInfo, subvolInfo.treeid);
}
