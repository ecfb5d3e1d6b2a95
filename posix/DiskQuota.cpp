#include "posix/DiskQuota.h"

#include <errno.h>
#include <string.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>

#include "support/Support.h"

namespace {

const uint64_t BASIC_BLOCK = 512;  // the unit of the XFS layout's block counts

int64_t Timer(int32_t nLow, int8_t nHigh, uint16_t nFieldMask) {
    if ((nFieldMask & LINUX_FS_DQ_BIGTIME) == 0) return nLow;
    return static_cast<int64_t>(static_cast<uint32_t>(nLow)) | (static_cast<int64_t>(nHigh) << 32);
}

// A grace period that has run out. The generic layer refuses from the second
// the timer names on, XFS from the next: the earlier is taken.
bool IsGraceOver(int64_t nTimer, int64_t nNow) { return nTimer != 0 && nNow >= nTimer; }

// Whether a kernel of this release ("6.12.0-amd64") is 5.14 or later.
bool HasQuotactlFd(const char* pszRelease) {
    unsigned int nMajor = 0, nMinor = 0;
    const char* pch = pszRelease;
    for (; *pch >= '0' && *pch <= '9' && nMajor < 1000; ++pch) {
        nMajor = nMajor * 10 + static_cast<unsigned int>(*pch - '0');
    }
    if (nMajor != 5) return nMajor > 5;
    if (*pch++ != '.') return false;
    for (; *pch >= '0' && *pch <= '9' && nMinor < 1000; ++pch) {
        nMinor = nMinor * 10 + static_cast<unsigned int>(*pch - '0');
    }
    return nMinor >= 14;
}

// The decimal digits of a device number's part, written backwards to end
// before pchEnd; the first digit.
char* WriteNumber(unsigned int nValue, char* pchEnd) {
    do {
        *--pchEnd = static_cast<char>('0' + nValue % 10);
        nValue /= 10;
    } while (nValue != 0);
    return pchEnd;
}

// Where quotactl is asked: the open directory, or its file system's block
// device where m_pszDevice is set.
struct CQuotaTarget {
    CPosixCalls& m_rCalls;
    int m_nFd;
    const char* m_pszDevice;

    int Ask(unsigned int nCommand, int nType, unsigned int nId, void* pArg) const {
        unsigned int nTypedCommand = LinuxQuotaCommand(nCommand, nType);
        return m_pszDevice != nullptr
                   ? m_rCalls.QuotactlDevice(m_pszDevice, nTypedCommand, nId, pArg)
                   : m_rCalls.QuotactlOpenDirectory(m_nFd, nTypedCommand, nId, pArg);
    }
};

// Bounds rRoom by the user and group quotas that the target enforces; false,
// with nothing read, where the kernel answers that no quota is on (ENOSYS),
// which a kernel without the call answers too.
bool BoundByQuotas(const CQuotaTarget& target, const struct stat& stDir, uint64_t& rRoom) {
    // The kernel fills each answer whole.
    LinuxQuotaState state;
    state.qs_version = LINUX_FS_QSTATV_VERSION1;
    if (target.Ask(LINUX_Q_XGETQSTATV, LINUX_USRQUOTA, 0, &state) != 0) return errno != ENOSYS;
    const uint16_t arrEnforced[] = {LINUX_FS_QUOTA_UDQ_ENFD, LINUX_FS_QUOTA_GDQ_ENFD};
    if ((state.qs_flags & (arrEnforced[0] | arrEnforced[1])) == 0) return true;
    uid_t nUid = 0;
    gid_t nGid = 0;
    target.m_rCalls.GetEffectiveIds(nUid, nGid);
    const unsigned int arrIds[] = {static_cast<unsigned int>(nUid),
                                   static_cast<unsigned int>(NewFileGroup(stDir, nGid))};
    int64_t nNow = target.m_rCalls.GetTime();
    for (int nType = LINUX_USRQUOTA; nType <= LINUX_GRPQUOTA; ++nType) {
        LinuxDiskQuota quota;
        if ((state.qs_flags & arrEnforced[nType]) != 0 &&
            target.Ask(LINUX_Q_XGETQUOTA, nType, arrIds[nType], &quota) == 0) {
            uint64_t nRoom = QuotaRoom(quota, nNow);
            if (nRoom < rRoom) rRoom = nRoom;
        }
    }
    return true;
}

}  // namespace

uint64_t QuotaRoom(const LinuxDiskQuota& quota, int64_t nNow) {
    int64_t nInodeTimer = Timer(quota.d_itimer, quota.d_itimer_hi, quota.d_fieldmask);
    // One inode more than those counted must stay within the limit.
    if ((quota.d_ino_hardlimit != 0 && quota.d_icount >= quota.d_ino_hardlimit) ||
        (quota.d_ino_softlimit != 0 && quota.d_icount >= quota.d_ino_softlimit &&
         IsGraceOver(nInodeTimer, nNow))) {
        return 0;
    }
    uint64_t nUsed = SaturatingMultiply(quota.d_bcount, BASIC_BLOCK);
    uint64_t nRoom = UINT64_MAX;
    if (quota.d_blk_hardlimit != 0) {
        nRoom = SaturatingSubtract(SaturatingMultiply(quota.d_blk_hardlimit, BASIC_BLOCK), nUsed);
    }
    int64_t nBlockTimer = Timer(quota.d_btimer, quota.d_btimer_hi, quota.d_fieldmask);
    if (quota.d_blk_softlimit != 0 && IsGraceOver(nBlockTimer, nNow)) {
        uint64_t nSoftRoom =
            SaturatingSubtract(SaturatingMultiply(quota.d_blk_softlimit, BASIC_BLOCK), nUsed);
        if (nSoftRoom < nRoom) nRoom = nSoftRoom;
    }
    return nRoom;
}

uint64_t GetDiskQuotaRoom(CPosixCalls& rCalls, int nFd, const struct stat& stDir) {
    uint64_t nRoom = UINT64_MAX;
    if (BoundByQuotas({rCalls, nFd, nullptr}, stDir, nRoom)) return nRoom;
    // No quota on here, unless the kernel is too old to have quotactl_fd.
    // Then quotactl is asked on the block device, by the link that udev
    // makes for its number.
    struct utsname name;
    if (rCalls.Uname(&name) != 0 || HasQuotactlFd(name.release)) {
        return UINT64_MAX;
    }
    static const char BLOCK[] = "/dev/block/";
    char szDevice[sizeof BLOCK + 2 * 10 + 1];
    char* pch = szDevice + sizeof szDevice;
    *--pch = '\0';
    pch = WriteNumber(minor(stDir.st_dev), pch);
    *--pch = ':';
    pch = WriteNumber(major(stDir.st_dev), pch);
    pch -= sizeof BLOCK - 1;
    memcpy(pch, BLOCK, sizeof BLOCK - 1);
    BoundByQuotas({rCalls, -1, pch}, stDir, nRoom);
    return nRoom;
}
