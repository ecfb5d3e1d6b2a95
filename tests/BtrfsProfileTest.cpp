// The rules by which btrfs lays new chunks over its devices: what new chunks
// of each profile can hold, the profile of the next chunk, the largest chunk.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "posix/BtrfsProfile.h"

namespace {

// Built from a 64-bit one because the tables multiply it far past 32 bits: 102400 * GIB is about
// 1.1e14 bytes.
const uint64_t MIB = uint64_t{1} << 20;
const uint64_t GIB = uint64_t{1} << 30;

// Each row is one call, and the rows pin limits that act together: whole stripes, the copies or
// parity of the profile, the least number of devices and the chunk size. Three even raid1 devices
// of 480 MiB with 96 MiB chunks show the turn-taking: six chunks take 384 MiB from each device, a
// seventh takes the last 96 MiB of two, and the third device's 96 MiB has no partner, so 7 * 96 =
// 672 MiB and not half of 1440.
TEST(BtrfsProfileTest, NewChunksHoldWhatTheProfileLaysOverTheDevices) {
    const struct {
        const char* pszWhy;
        // Block group bits as btrfs defines them; 0, no bit set, is the single profile.
        uint64_t nProfile;
        // Unallocated bytes, one entry per device; a full device stays in the list as 0.
        std::vector<uint64_t> vecUnallocated;
        uint64_t nMaxChunk;
        // Bytes of data, not of device space: raid5 over three times 384 MiB gives 768 MiB. In the
        // 100 TiB row half of all would be 153,600 GiB, but 65,536 rounds of 1 GiB chunks end the
        // count at 65,536 GiB.
        uint64_t nRoom;
    } arrCases[] = {
        {"single: all of it", 0, {700 * MIB}, 64 * MIB, 700 * MIB},
        {"single over two devices", 0, {700 * MIB, 300 * MIB}, 64 * MIB, GIB - 24 * MIB},
        {"single: whole 64 KiB stripes", 0, {MIB + 65535}, 64 * MIB, MIB},
        {"dup: half, both copies on the one device",
         LINUX_BTRFS_BLOCK_GROUP_DUP,
         {8 * MIB},
         64 * MIB,
         4 * MIB},
        {"raid1: nothing with one device of room",
         LINUX_BTRFS_BLOCK_GROUP_RAID1,
         {GIB, 0},
         64 * MIB,
         0},
        {"raid1: each small device paired with the large one",
         LINUX_BTRFS_BLOCK_GROUP_RAID1,
         {1000 * MIB, 300 * MIB, 300 * MIB},
         64 * MIB,
         600 * MIB},
        {"raid1: three even devices, chunk by chunk in turn, the last 96 MiB alone",
         LINUX_BTRFS_BLOCK_GROUP_RAID1,
         {480 * MIB, 480 * MIB, 480 * MIB},
         96 * MIB,
         672 * MIB},
        {"raid1: a device below a stripe takes none",
         LINUX_BTRFS_BLOCK_GROUP_RAID1,
         {64 * MIB, 65535},
         64 * MIB,
         0},
        {"raid10: half of four devices",
         LINUX_BTRFS_BLOCK_GROUP_RAID10,
         {256 * MIB, 256 * MIB, 256 * MIB, 256 * MIB},
         GIB,
         512 * MIB},
        {"raid10: pairs only, the odd device left",
         LINUX_BTRFS_BLOCK_GROUP_RAID10,
         {256 * MIB, 256 * MIB, 256 * MIB},
         GIB,
         256 * MIB},
        {"raid5: all but one stripe's parity",
         LINUX_BTRFS_BLOCK_GROUP_RAID5,
         {384 * MIB, 384 * MIB, 384 * MIB},
         GIB,
         768 * MIB},
        {"raid6: three devices at least", LINUX_BTRFS_BLOCK_GROUP_RAID6, {GIB, GIB}, GIB, 0},
        {"raid1c3: needs room on three", LINUX_BTRFS_BLOCK_GROUP_RAID1C3, {GIB, GIB, 0}, GIB, 0},
        {"raid1c4 on four",
         LINUX_BTRFS_BLOCK_GROUP_RAID1C4,
         {128 * MIB, 128 * MIB, 128 * MIB, 256 * MIB},
         GIB,
         128 * MIB},
        {"a stripe of a large chunk stays within 1 GiB", 0, {3 * GIB}, 10 * GIB, 3 * GIB},
        {"10 TiB in 1 GiB chunks", 0, {10240 * GIB}, 10 * GIB, 10240 * GIB},
        {"raid1 over three 10 TiB devices: half of all, chunk by chunk",
         LINUX_BTRFS_BLOCK_GROUP_RAID1,
         {10240 * GIB, 10240 * GIB, 10240 * GIB},
         10 * GIB,
         15360 * GIB},
        {"over three 100 TiB: 65,536 rounds at most, short, never over",
         LINUX_BTRFS_BLOCK_GROUP_RAID1,
         {102400 * GIB, 102400 * GIB, 102400 * GIB},
         10 * GIB,
         65536 * GIB},
        {"a chunk's share in whole 16 MiB", 0, {GIB}, 128 * 1024, GIB},
        {"no device", LINUX_BTRFS_BLOCK_GROUP_RAID1, {}, GIB, 0},
    };
    for (const auto& c : arrCases) {
        // The rows are const, so the call gets a writable copy and the table stays as written
        // whatever happens to the array.
        std::vector<uint64_t> vecUnallocated = c.vecUnallocated;
        // In the row without devices the count is 0 and data() may be null, so the pointer must
        // not be read there.
        EXPECT_EQ(BtrfsNewChunkRoom(BtrfsProfileOf(c.nProfile), vecUnallocated.data(),
                                    vecUnallocated.size(), c.nMaxChunk),
                  c.nRoom)
            << c.pszWhy;
    }
}

// The kernel keeps the most redundant profile that the writable devices can
// take; a raid1 mounted degraded on one device makes single chunks.
TEST(BtrfsProfileTest, NextChunkHasTheMostRedundantProfileTheDevicesTake) {
    const uint64_t RAID1 = LINUX_BTRFS_BLOCK_GROUP_RAID1, DUP = LINUX_BTRFS_BLOCK_GROUP_DUP;
    const struct {
        const char* pszWhy;
        // Several bits may be set at once, as during a conversion; the answer is a single one of
        // them, or 0.
        uint64_t nProfiles;
        // This count decides which bits qualify: raid1c3 beside raid1 on two devices falls back to
        // raid1, as three copies need three devices.
        unsigned nDevices;
        uint64_t nNext;
    } arrCases[] = {
        {"single", 0, 1, 0},
        {"raid1 on two", RAID1, 2, RAID1},
        {"raid1 degraded to one device: single", RAID1, 1, 0},
        {"raid1 and dup during a conversion, one device", RAID1 | DUP, 1, DUP},
        {"raid1c3 beside raid1, two devices", LINUX_BTRFS_BLOCK_GROUP_RAID1C3 | RAID1, 2, RAID1},
        {"raid6 before raid1c3", LINUX_BTRFS_BLOCK_GROUP_RAID6 | LINUX_BTRFS_BLOCK_GROUP_RAID1C3, 4,
         LINUX_BTRFS_BLOCK_GROUP_RAID6},
        {"raid10 on two", LINUX_BTRFS_BLOCK_GROUP_RAID10, 2, LINUX_BTRFS_BLOCK_GROUP_RAID10},
        {"raid0 on one", LINUX_BTRFS_BLOCK_GROUP_RAID0, 1, LINUX_BTRFS_BLOCK_GROUP_RAID0},
    };
    for (const auto& c : arrCases) {
        EXPECT_EQ(BtrfsNextChunkProfile(c.nProfiles, c.nDevices), c.nNext) << c.pszWhy;
    }
}

// The result is the smaller of a cap and a tenth of the size given; the first argument selects the
// type whose cap applies.
TEST(BtrfsProfileTest, ChunksStayWithinTheirTypesLargestAndATenth) {
    // The tenth wins here, by integer division: 26,843,545 bytes, not rounded to a stripe.
    EXPECT_EQ(BtrfsMaxChunk(true, 256 * MIB), 256 * MIB / 10);
    // A tenth would be 102.4 GiB, so the cap holds.
    EXPECT_EQ(BtrfsMaxChunk(true, 1024 * GIB), 10 * GIB);
    // For this type the cap itself grows with the size: 256 MiB at 40 GiB, 1 GiB at 100 GiB, both
    // below the tenth.
    EXPECT_EQ(BtrfsMaxChunk(false, 40 * GIB), 256 * MIB);
    EXPECT_EQ(BtrfsMaxChunk(false, 100 * GIB), GIB);
}

}  // namespace
