#include "posix/BtrfsQuota.h"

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
