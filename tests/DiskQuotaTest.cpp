// What one quota leaves a new file, as the kernel enforces it: the rows are
// the set-ups of a user or group quota that were written into until the
// kernel refused (EDQUOT), and the edges of each limit and grace period.
#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
