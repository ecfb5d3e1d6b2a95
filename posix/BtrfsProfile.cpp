/*
 * Simulates chunk allocation: a profile is picked from the flags in use, turned into a row of
 * device and stripe counts, then laid over the devices' room until no further chunk fits.
 * BtrfsNewChunkRoom consumes the array it is given, so a caller that needs the figures again
 * passes a copy.
 */
#include "posix/BtrfsProfile.h"

#include "support/Support.h"

namespace {

const uint64_t STRIPE_LEN = 64 * 1024;
const uint64_t GIB = uint64_t{1} << 30;

uint64_t RoundDown(uint64_t nValue, uint64_t nStep) { return nValue - nValue % nStep; }

// The devices' room, the most first (which device is which does not
// matter to what the chunks hold).
void SortByRoom(uint64_t* panUnallocated, size_t nDevices) {
    for (size_t i = 1; i < nDevices; ++i) {
        uint64_t nValue = panUnallocated[i];
        size_t j = i;
        for (; j > 0 && panUnallocated[j - 1] < nValue; --j)
            panUnallocated[j] = panUnallocated[j - 1];
        panUnallocated[j] = nValue;
    }
}

}  // namespace

// Each row is positional, in CBtrfsProfile's field order, so reordering those fields would
// silently change the rules.
CBtrfsProfile BtrfsProfileOf(uint64_t nProfile) {
    switch (nProfile) {
        case LINUX_BTRFS_BLOCK_GROUP_RAID0:
            return {1, 0, 1, 1, 1, 0};
        case LINUX_BTRFS_BLOCK_GROUP_RAID1:
            return {2, 2, 2, 1, 2, 0};
        case LINUX_BTRFS_BLOCK_GROUP_DUP:
            return {1, 1, 1, 2, 2, 0};
        case LINUX_BTRFS_BLOCK_GROUP_RAID10:
            return {2, 0, 2, 1, 2, 0};
        case LINUX_BTRFS_BLOCK_GROUP_RAID5:
            return {2, 0, 1, 1, 1, 1};
        case LINUX_BTRFS_BLOCK_GROUP_RAID6:
            return {3, 0, 1, 1, 1, 2};
        case LINUX_BTRFS_BLOCK_GROUP_RAID1C3:
            return {3, 3, 3, 1, 3, 0};
        case LINUX_BTRFS_BLOCK_GROUP_RAID1C4:
            return {4, 4, 4, 1, 4, 0};
        default:
            return {1, 1, 1, 1, 1, 0};
    }
}

uint64_t BtrfsNextChunkProfile(uint64_t nProfiles, unsigned nWritableDevices) {
    // The kernel's order, the most redundant first.
    static const uint64_t ORDER[] = {
        LINUX_BTRFS_BLOCK_GROUP_RAID1C4, LINUX_BTRFS_BLOCK_GROUP_RAID6,
        LINUX_BTRFS_BLOCK_GROUP_RAID1C3, LINUX_BTRFS_BLOCK_GROUP_RAID5,
        LINUX_BTRFS_BLOCK_GROUP_RAID10,  LINUX_BTRFS_BLOCK_GROUP_RAID1,
        LINUX_BTRFS_BLOCK_GROUP_DUP,     LINUX_BTRFS_BLOCK_GROUP_RAID0};
    for (uint64_t nProfile : ORDER) {
        // With raid1 and dup flags together and one writable device, raid1 needs two, so dup is
        // returned.
        if ((nProfiles & nProfile) != 0 &&
            BtrfsProfileOf(nProfile).m_nDevsMin <= nWritableDevices) {
            return nProfile;
        }
    }
    return 0;
}

uint64_t BtrfsMaxChunk(bool bData, uint64_t nWritableBytes) {
    uint64_t nMax = bData ? 10 * GIB : nWritableBytes > 50 * GIB ? GIB : GIB / 4;
    uint64_t nTenth = nWritableBytes / 10;
    return nTenth < nMax ? nTenth : nMax;
}

uint64_t BtrfsNewChunkRoom(const CBtrfsProfile& profile, uint64_t* panUnallocated, size_t nDevices,
                           uint64_t nMaxChunk) {
    const int MAX_CHUNKS = 65536;
    uint64_t nDeviceMin = STRIPE_LEN * profile.m_nDevStripes;
    uint64_t nRoom = 0;
    for (int nChunk = 0; nChunk < MAX_CHUNKS; ++nChunk) {
        SortByRoom(panUnallocated, nDevices);
        // Relies on the descending order: the count ends at the first device too small, and entry
        // nUsable - 1 is the smallest one chosen.
        size_t nRoomy = 0;
        while (nRoomy < nDevices && panUnallocated[nRoomy] >= nDeviceMin) ++nRoomy;
        size_t nUsable = nRoomy;
        if (profile.m_nDevsMax != 0 && nUsable > profile.m_nDevsMax) nUsable = profile.m_nDevsMax;
        nUsable -= nUsable % profile.m_nDevsIncrement;
        if (nUsable < profile.m_nDevsMin || nUsable == 0) break;
        uint64_t nStripes = nUsable * profile.m_nDevStripes;
        // Parity comes off before the division by copies: raid6 on five devices leaves 3 data
        // stripes, raid10 on four leaves 2.
        uint64_t nDataStripes = (nStripes - profile.m_nParity) / profile.m_nCopies;
        uint64_t nStripe = panUnallocated[nUsable - 1] / profile.m_nDevStripes;
        // A chunk past its largest: stripes of its share, in whole 16 MiB.
        if (SaturatingMultiply(nStripe, nDataStripes) > nMaxChunk) {
            uint64_t nShare = nMaxChunk / nDataStripes;
            // Rounding up can take a chunk past nMaxChunk: 256 MiB over three data stripes is 85.3
            // each, so 96 MiB, 288 in all.
            nShare = SaturatingAdd(nShare, (16 << 20) - 1);
            nShare = RoundDown(nShare, 16 << 20);
            if (nShare < nStripe) nStripe = nShare;
        }
        if (nStripe > GIB) nStripe = GIB;
        nStripe = RoundDown(nStripe, STRIPE_LEN);
        // A cap smaller than nDataStripes makes the share 0; going on would divide by zero below.
        if (nStripe == 0) break;
        // Where no device with room is left out, the same devices take chunk
        // after chunk of this size until the smallest has less.
        uint64_t nTaken = nStripe * profile.m_nDevStripes;
        // Where a roomy device was left out, one chunk may change which devices have the most
        // room, so a single one is made before sorting again. Otherwise 2.5 GiB at 1 GiB a stripe
        // gives 2 chunks at once.
        uint64_t nChunks = nUsable == nRoomy ? panUnallocated[nUsable - 1] / nTaken : 1;
        for (size_t i = 0; i < nUsable; ++i) panUnallocated[i] -= nChunks * nTaken;
        nRoom = SaturatingAdd(nRoom, SaturatingMultiply(nChunks, nStripe * nDataStripes));
    }
    return nRoom;
}
