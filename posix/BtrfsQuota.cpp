#include "posix/BtrfsQuota.h"

#include <string.h>

#include "support/Support.h"

namespace {

uint64_t SaturatingSubtract(uint64_t nLeft, uint64_t nRight) {
    return nLeft > nRight ? nLeft - nRight : 0;
}

}  // namespace

uint64_t QuotaGroupRoom(const CQuotaGroupFigures& figures) {
    uint64_t nReserved =
        SaturatingAdd(SaturatingAdd(figures.m_nReservedData, figures.m_nReservedMetaPerTrans),
                      figures.m_nReservedMetaPrealloc);
    uint64_t nRoom = UINT64_MAX;
    if ((figures.m_nLimitFlags & QUOTA_LIMIT_REFERENCED) != 0) {
        uint64_t nLeft = SaturatingSubtract(
            SaturatingSubtract(figures.m_nMaxReferenced, figures.m_nReferenced), nReserved);
        if (nLeft < nRoom) nRoom = nLeft;
    }
    if ((figures.m_nLimitFlags & QUOTA_LIMIT_EXCLUSIVE) != 0) {
        uint64_t nLeft = SaturatingSubtract(
            SaturatingSubtract(figures.m_nMaxExclusive, figures.m_nExclusive), nReserved);
        if (nLeft < nRoom) nRoom = nLeft;
    }
    return nRoom;
}

bool ReadSysfsNumber(const char* pch, size_t cch, uint64_t& nValue) {
    if (cch > 0 && pch[cch - 1] == '\n') --cch;
    return ReadDecimal(pch, cch, nValue);
}

char* QuotaGroupFolder(const uint8_t (&abFsid)[16], uint64_t nSubvolumeId, char* szFolder) {
    static const char SYSFS[] = "/sys/fs/btrfs/";
    static const char QGROUPS[] = "/qgroups/0_";
    static const char HEX[] = "0123456789abcdef";
    char* pch = szFolder;
    memcpy(pch, SYSFS, sizeof SYSFS - 1);
    pch += sizeof SYSFS - 1;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) *pch++ = '-';
        *pch++ = HEX[abFsid[i] >> 4];
        *pch++ = HEX[abFsid[i] & 15];
    }
    memcpy(pch, QGROUPS, sizeof QGROUPS - 1);
    pch += sizeof QGROUPS - 1;
    char achDigits[20];
    char* pchDigits = WriteDecimal(nSubvolumeId, achDigits + sizeof achDigits);
    size_t cchDigits = static_cast<size_t>(achDigits + sizeof achDigits - pchDigits);
    memcpy(pch, pchDigits, cchDigits);
    pch += cchDigits;
    *pch++ = '/';
    *pch = '\0';
    return pch;
}
