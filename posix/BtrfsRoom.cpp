#include "posix/BtrfsRoom.h"

#include <string.h>

#include "posix/BtrfsQuota.h"

namespace {

// The level-0 quota group's figures in the folder szFile names (which ends at
// pchName); 2^64 - 1 where there is no bound or a figure does not read.
uint64_t ReadQuotaGroupRoom(CPosixCalls& rCalls, char* szFile, char* pchName) {
    CQuotaGroupFigures figures;
    const struct {
        const char* pszName;
        uint64_t* pnValue;
    } arrFigures[] = {
        {"limit_flags", &figures.m_nLimitFlags},
        {"max_referenced", &figures.m_nMaxReferenced},
        {"referenced", &figures.m_nReferenced},
        {"max_exclusive", &figures.m_nMaxExclusive},
        {"exclusive", &figures.m_nExclusive},
        {"rsv_data", &figures.m_nReservedData},
        {"rsv_meta_pertrans", &figures.m_nReservedMetaPerTrans},
        {"rsv_meta_prealloc", &figures.m_nReservedMetaPrealloc},
    };
    for (const auto& figure : arrFigures) {
        memcpy(pchName, figure.pszName, strlen(figure.pszName) + 1);
        char achValue[32];
        ssize_t cchValue = rCalls.ReadFile(szFile, achValue, sizeof achValue);
        if (cchValue < 0 ||
            !ReadSysfsNumber(achValue, static_cast<size_t>(cchValue), *figure.pnValue)) {
            return UINT64_MAX;
        }
        // Without a bound there is nothing more to read.
        if (figure.pnValue == &figures.m_nLimitFlags &&
            (figures.m_nLimitFlags & (QUOTA_LIMIT_REFERENCED | QUOTA_LIMIT_EXCLUSIVE)) == 0) {
            return UINT64_MAX;
        }
    }
    return QuotaGroupRoom(figures);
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
    if ((subvolInfo.flags & LINUX_BTRFS_SUBVOL_RDONLY) != 0) return 0;

    char szFile[QUOTA_GROUP_FOLDER_SIZE + 32];
    char* pchName = QuotaGroupFolder(fsInfo.fsid, subvolInfo.treeid, szFile);
    return ReadQuotaGroupRoom(rCalls, szFile, pchName);
}
