// Disk quotas: what one quota leaves a new file, as the kernel enforces it
// (the rows are the set-ups of a user or group quota that were written into
// until the kernel refused, EDQUOT, and the edges of each limit and grace
// period); and the quotas as the Linux answer reads them over the scripted
// fake: enforced limits, the group a new file gets, grace periods, kernels
// before quotactl_fd, and what cannot be read.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PosixSeamFixture.h"
#include "posix/DiskQuota.h"

namespace {

const int64_t NOW = 1800000000;
const uint64_t KIB = 1024 / 512;  // basic blocks of 512 bytes in a KiB

struct Limits {
    uint64_t nHard, nSoft, nUsed;  // KiB
    int32_t nTimer;                // the block grace timer
    uint64_t nInodeHard, nInodeSoft, nInodes;
    int32_t nInodeTimer;
};

LinuxDiskQuota QuotaOf(const Limits& l) {
    LinuxDiskQuota quota = {};
    quota.d_blk_hardlimit = l.nHard * KIB;
    quota.d_blk_softlimit = l.nSoft * KIB;
    quota.d_bcount = l.nUsed * KIB;
    quota.d_btimer = l.nTimer;
    quota.d_ino_hardlimit = l.nInodeHard;
    quota.d_ino_softlimit = l.nInodeSoft;
    quota.d_icount = l.nInodes;
    quota.d_itimer = l.nInodeTimer;
    return quota;
}

TEST(DiskQuotaTest, RoomIsWhatTheLimitsLeaveAFile) {
    const int32_t OVER = NOW - 1, RUNNING = NOW + 3600;
    const struct {
        const char* pszWhat;
        Limits limits;
        uint64_t nRoom;
    } arrCases[] = {
        {"no limits", {0, 0, 500, 0, 0, 0, 7, 0}, UINT64_MAX},
        {"a hard limit of 20,000 KiB, nothing used", {20000, 0, 0, 0}, 20480000},
        {"a hard limit, some used", {20000, 0, 1000, 0}, 19456000},
        {"a hard limit, all of it used", {20000, 0, 20000, 0}, 0},
        {"more used than the hard limit (chown)", {20000, 0, 30000, 0}, 0},
        {"a soft limit passed, its grace over", {0, 20000, 21000, OVER}, 0},
        {"a soft limit passed, its grace over, a hard limit above", {40000, 20000, 21000, OVER}, 0},
        {"a soft limit passed, the grace running", {40000, 20000, 21000, RUNNING}, 19456000},
        {"a soft limit passed, the grace running, no hard limit",
         {0, 20000, 21000, RUNNING},
         UINT64_MAX},
        {"under a soft limit, no grace begun: a write may pass it",
         {40000, 20000, 1000, 0},
         39936000},
        {"a grace timer that ran out under the soft limit", {40000, 20000, 1000, OVER}, 19456000},
        {"the grace ends this second", {40000, 20000, 21000, static_cast<int32_t>(NOW)}, 0},
        {"an inode hard limit of 3, 3 in use", {40000, 0, 0, 0, 3, 0, 3, 0}, 0},
        {"an inode hard limit of 3, 2 in use", {40000, 0, 0, 0, 3, 0, 2, 0}, 40960000},
        {"an inode soft limit reached, its grace over", {0, 0, 0, 0, 0, 3, 3, OVER}, 0},
        {"an inode soft limit reached, the grace running",
         {0, 0, 0, 0, 0, 3, 3, RUNNING},
         UINT64_MAX},
        {"an inode soft limit not reached, its grace over",
         {0, 0, 0, 0, 0, 3, 2, OVER},
         UINT64_MAX},
    };
    for (const auto& c : arrCases) {
        EXPECT_EQ(QuotaRoom(QuotaOf(c.limits), NOW), c.nRoom) << c.pszWhat;
    }
}

// Timers past 2038 carry 8 more high bits, which count only where the
// kernel says so (FS_DQ_BIGTIME); counts held at the top never wrap.
TEST(DiskQuotaTest, BigTimersAndHugeCountsHold) {
    LinuxDiskQuota quota = QuotaOf({40000, 20000, 21000, 5});
    quota.d_btimer_hi = 1;
    EXPECT_EQ(QuotaRoom(quota, NOW), 0u) << "without FS_DQ_BIGTIME the timer is 5: over";
    quota.d_fieldmask = LINUX_FS_DQ_BIGTIME;
    EXPECT_EQ(QuotaRoom(quota, NOW), 19456000u) << "2^32 + 5: still running";
    quota.d_btimer = -1;  // the low 32 bits all set, unsigned
    quota.d_btimer_hi = 0;
    EXPECT_EQ(QuotaRoom(quota, NOW), 19456000u) << "2^32 - 1: still running";

    LinuxDiskQuota huge = {};
    huge.d_blk_hardlimit = UINT64_MAX / 2;
    EXPECT_EQ(QuotaRoom(huge, NOW), UINT64_MAX);
    huge.d_bcount = UINT64_MAX / 2;
    EXPECT_EQ(QuotaRoom(huge, NOW), 0u);
    huge.d_bcount = 0;
    huge.d_ino_hardlimit = UINT64_MAX;
    huge.d_icount = UINT64_MAX - 1;
    EXPECT_EQ(QuotaRoom(huge, NOW), UINT64_MAX) << "the last inode";
    huge.d_icount = UINT64_MAX;
    EXPECT_EQ(QuotaRoom(huge, NOW), 0u) << "no inode left";
}

// Disk quotas: the caller's user quota and the quota of the group a new file
// gets bound the room, where the file system enforces them, less what the
// file takes beyond its data there; a kernel before 5.14 is asked on the
// block device. Where any of it cannot be read, the file system's room
// stands.
class QuotaSeamTest : public PosixSeamTest {
protected:
    static constexpr uint64_t FS_BLOCKS = 1000000;  // 4 GB free
    const uint64_t FS_ROOM = LargestFileIn({EXT4, 4096, ExtExtents}, FS_BLOCKS * 4096);

    // The room that ext4 gives a write of up to nBytes, as its own rules have it.
    static uint64_t ExtRoom(uint64_t nBytes) {
        return LargestFileIn({EXT4, 4096, ExtExtents}, nBytes);
    }
    // A quota with a hard block limit of nHardKib, nUsedKib of it used.
    static LinuxDiskQuota Hard(uint64_t nHardKib, uint64_t nUsedKib = 0) {
        LinuxDiskQuota quota = {};
        quota.d_blk_hardlimit = nHardKib * 2;
        quota.d_bcount = nUsedKib * 2;
        return quota;
    }
    void ScriptExt(unsigned long nType = EXT4, mode_t nMode = S_IFDIR | 0755, gid_t nGid = 100) {
        m_calls = CFakePosixCalls();
        ScriptDirectory("/srv", Figures(2 * FS_BLOCKS, FS_BLOCKS), nType, makedev(8, 17));
        m_calls.m_mapStat["/srv"].nMode = nMode;
        m_calls.m_mapStat["/srv"].nGid = nGid;
        m_calls.m_mapInodeFlags["/srv"] = 0x80000;
    }
    QuotaAnswer& Quotas() { return m_calls.m_mapDirectoryQuotas["/srv"]; }
};

TEST_F(QuotaSeamTest, EnforcedUserAndGroupQuotasBoundTheRoom) {
    const uint64_t KIB = 1024;
    struct Row {
        const char* pszWhy;
        std::optional<LinuxDiskQuota> user, group;
        uint16_t nEnforced;
        int nStateErrno;
        uint64_t nFreeBytes;
    };
    const uint16_t BOTH = LINUX_FS_QUOTA_UDQ_ENFD | LINUX_FS_QUOTA_GDQ_ENFD;
    const Row arrRows[] = {
        {"a user hard limit of 20,000 KiB", Hard(20000), std::nullopt, BOTH, 0,
         ExtRoom(20000 * KIB)},
        {"a group hard limit of 20,000 KiB", std::nullopt, Hard(20000), BOTH, 0,
         ExtRoom(20000 * KIB)},
        {"the smaller of the two", Hard(30000, 5000), Hard(20000, 1000), BOTH, 0,
         ExtRoom(19000 * KIB)},
        {"limits kept but only counted, not enforced", Hard(20000), Hard(20000), 0, 0, FS_ROOM},
        {"only the group's enforced", Hard(20000), Hard(30000), LINUX_FS_QUOTA_GDQ_ENFD, 0,
         ExtRoom(30000 * KIB)},
        {"a quota left above the file system's room", Hard(100000000), std::nullopt, BOTH, 0,
         FS_ROOM},
        {"quotas on, no limit for the caller", LinuxDiskQuota{}, LinuxDiskQuota{}, BOTH, 0,
         FS_ROOM},
        {"the state does not read", Hard(20000), std::nullopt, BOTH, EPERM, FS_ROOM},
    };
    for (const Row& r : arrRows) {
        ScriptExt();
        Quotas().user = r.user;
        Quotas().group = r.group;
        Quotas().nEnforced = r.nEnforced;
        Quotas().nStateErrno = r.nStateErrno;
        EXPECT_EQ(FreeBytesOf("/srv"), r.nFreeBytes) << r.pszWhy;
    }
}

// The group is the one a new file gets: a setgid directory's own, else the
// caller's; a quota the caller may not read (EPERM) bounds nothing.
TEST_F(QuotaSeamTest, TheGroupIsTheOneANewFileGets) {
    const struct {
        const char* pszWhy;
        mode_t nMode;
        unsigned int nQuotaGid;  // whose group quota is set
        bool bBound;
    } arrCases[] = {
        {"a setgid directory of group 500", S_IFDIR | S_ISGID | 02775, 500, true},
        {"a setgid directory, the caller's group limited", S_IFDIR | S_ISGID | 02775, 100, false},
        {"a directory of group 500 that is not setgid", S_IFDIR | 0775, 500, false},
        {"the caller's group", S_IFDIR | 0775, 100, true},
    };
    for (const auto& c : arrCases) {
        ScriptExt(EXT4, c.nMode, 500);
        Quotas().group = Hard(20000);
        Quotas().nGid = c.nQuotaGid;
        EXPECT_EQ(FreeBytesOf("/srv"), c.bBound ? ExtRoom(20000 * 1024) : FS_ROOM) << c.pszWhy;
    }
    // The user quota is the caller's effective uid's.
    ScriptExt();
    Quotas().user = Hard(20000);
    Quotas().nUid = 1001;
    EXPECT_EQ(FreeBytesOf("/srv"), FS_ROOM);
    m_calls.m_nUid = 1001;
    EXPECT_EQ(FreeBytesOf("/srv"), ExtRoom(20000 * 1024));
}

// A soft limit passed with its grace over leaves nothing, as the time of
// day says; the same limits on XFS and f2fs, none read on tmpfs.
TEST_F(QuotaSeamTest, GraceIsJudgedByTheTimeOfDayOnEachFileSystemWithQuotas) {
    LinuxDiskQuota soft = Hard(40000, 21000);
    soft.d_blk_softlimit = 20000 * 2;
    soft.d_btimer = 1800000000;
    for (int64_t nTime : {1799999999, 1800000000}) {
        ScriptExt();
        Quotas().user = soft;
        m_calls.m_nTime = nTime;
        EXPECT_EQ(FreeBytesOf("/srv"), nTime < soft.d_btimer ? ExtRoom(19000 * 1024) : 0u) << nTime;
    }
    for (unsigned long nType : {LINUX_XFS_SUPER_MAGIC, LINUX_F2FS_SUPER_MAGIC}) {
        ScriptExt(nType);
        Quotas().user = Hard(20000);
        CFileSystemFacts facts = {nType, 4096, ExtExtents};
        // XFS keeps back a new inode chunk: the fake's default geometry.
        if (nType == LINUX_XFS_SUPER_MAGIC) {
            facts.m_nInodeChunkBlocks = XfsInodeChunkBlocks(4096, 512, 20480);
        }
        EXPECT_EQ(FreeBytesOf("/srv"), LargestFileIn(facts, 20000 * 1024)) << nType;
    }
    // tmpfs: no quota is asked (the strict fake would fail on it).
    ScriptExt(TMPFS);
    EXPECT_EQ(FreeBytesOf("/srv"), FS_BLOCKS * 4096);
}

// quotactl_fd answers ENOSYS where no quota is on, and on a kernel before
// 5.14, which does not have it: there quotactl is asked on the block device.
TEST_F(QuotaSeamTest, AKernelBeforeQuotactlFdIsAskedOnTheBlockDevice) {
    const struct {
        const char* pszRelease;
        bool bOld;
    } arrCases[] = {
        {"6.12.74+deb13-amd64", false},
        {"5.14.0-427.el9.x86_64", false},
        {"10.0.1", false},
        {"5.13.19", true},
        {"5.10.0-28-amd64", true},
        {"4.19.0-26-amd64", true},
        {"5", true},
        {"", true},
    };
    for (const auto& c : arrCases) {
        ScriptExt();
        m_calls.m_bQuotactlFd = !c.bOld;
        m_calls.m_strRelease = c.pszRelease;
        Quotas().nErrno = ENOSYS;
        m_calls.m_mapDeviceQuotas["/dev/block/8:17"].user = Hard(20000);
        EXPECT_EQ(FreeBytesOf("/srv"), c.bOld ? ExtRoom(20000 * 1024) : FS_ROOM) << c.pszRelease;
    }
    // An old kernel built without quotas at all.
    ScriptExt();
    m_calls.m_bQuotactlFd = m_calls.m_bQuotactl = false;
    m_calls.m_strRelease = "4.19.0";
    EXPECT_EQ(FreeBytesOf("/srv"), FS_ROOM);
}

TEST_F(QuotaSeamTest, WhatCannotBeReadLeavesTheFileSystemsRoom) {
    const struct {
        const char* pszWhy;
        int nErrno;       // every quota question fails with it
        int nOpenErrno;   // the directory does not open
        bool bUserKnown;  // the user's quota answers
    } arrCases[] = {
        {"quotas off (ESRCH)", 0, 0, false},
        {"no quota on (ENOSYS)", ENOSYS, 0, true},
        {"refused", EPERM, 0, true},
        {"the directory does not open", 0, EACCES, true},
    };
    for (const auto& c : arrCases) {
        ScriptExt();
        Quotas().nErrno = c.nErrno;
        if (c.bUserKnown) Quotas().user = Hard(20000);
        if (c.nOpenErrno != 0) m_calls.m_mapOpenErrors["/srv"] = c.nOpenErrno;
        uint64_t nExpected = FS_ROOM;
        if (c.nOpenErrno != 0) {
            // Without its flags the directory may map by either rule.
            nExpected = LargestFileIn({EXT4, 4096, ExtEither}, FS_BLOCKS * 4096);
            m_calls.m_mapMountIds["/srv"] = 0;
            m_calls.m_mapFiles["/proc/self/mountinfo"] = "";
        }
        EXPECT_EQ(FreeBytesOf("/srv"), nExpected) << c.pszWhy;
    }
}

}  // namespace
