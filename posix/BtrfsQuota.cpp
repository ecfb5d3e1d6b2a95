/*
 * Turns the figures of a btrfs quota group into the bytes a new file may hold, and builds the
 * sysfs paths such figures are read from. QuotaGroupRoom's result is meant for LargestFileInQuota,
 * and 2^64 - 1 passes through both as no bound. The folder writers return a pointer to the
 * terminating zero, so a longer path grows in the same buffer.
 */
#include "posix/BtrfsQuota.h"

#include <string.h>

#include "support/Support.h"

uint64_t QuotaGroupRoom(const CQuotaGroupFigures& figures) {
    // The same reservations come off both bounds. With 100 allowed, 70 counted and 20 reserved, 10
    // remain; a count above its maximum gives 0 rather than wrapping to a huge room.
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

uint64_t LargestFileInQuota(uint64_t nRoom, uint64_t nSectorSize, uint64_t nNodeSize) {
    const uint64_t MAX_EXTENT = uint64_t{128} << 20;
    // The zero check also keeps the remainder below from dividing by zero.
    if (nRoom == UINT64_MAX || nSectorSize == 0) return nRoom;
    // A file no larger than the room makes no more extents than the room
    // would fill.
    uint64_t nExtents = nRoom / MAX_EXTENT + (nRoom % MAX_EXTENT != 0 ? 1 : 0);
    // A room of 1,000,000 with nodes of 16,384 and sectors of 4,096 makes one extent: 983,616
    // bytes remain, cut to 983,040.
    uint64_t nData = SaturatingSubtract(nRoom, SaturatingMultiply(nExtents, nNodeSize));
    return nData - nData % nSectorSize;
}

bool ReadSysfsNumber(const char* pch, size_t cch, uint64_t& nValue) {
    if (cch > 0 && pch[cch - 1] == '\n') --cch;
    return ReadDecimal(pch, cch, nValue);
}

char* BtrfsFolder(const uint8_t (&abFsid)[16], char* szFolder) {
    static const char SYSFS[] = "/sys/fs/btrfs/";
    static const char HEX[] = "0123456789abcdef";
    char* pch = szFolder;
    memcpy(pch, SYSFS, sizeof SYSFS - 1);
    pch += sizeof SYSFS - 1;
    for (int i = 0; i < 16; ++i) {
        // Groups the digits 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10) *pch++ = '-';
        *pch++ = HEX[abFsid[i] >> 4];
        *pch++ = HEX[abFsid[i] & 15];
    }
    *pch++ = '/';
    *pch = '\0';
    return pch;
}

char* QuotaGroupFolder(const uint8_t (&abFsid)[16], uint64_t nSubvolumeId, char* szFolder) {
    static const char QGROUPS[] = "qgroups/0_";
    char* pch = BtrfsFolder(abFsid, szFolder);
    memcpy(pch, QGROUPS, sizeof QGROUPS - 1);
    pch += sizeof QGROUPS - 1;
    // Twenty digits hold 2^64 - 1. They are written backwards from the end, so their start depends
    // on their number.
    char achDigits[20];
    char* pchDigits = WriteDecimal(nSubvolumeId, achDigits + sizeof achDigits);
    size_t cchDigits = static_cast<size_t>(achDigits + sizeof achDigits - pchDigits);
    memcpy(pch, pchDigits, cchDigits);
    pch += cchDigits;
    *pch++ = '/';
    *pch = '\0';
    return pch;
}
