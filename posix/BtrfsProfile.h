// The rules by which btrfs lays a new chunk over its devices, by profile,
// and what new chunks can still hold: pure arithmetic over figures the
// caller has read, after fs/btrfs/volumes.c (btrfs_raid_array,
// gather_device_info, decide_stripe_size). dup keeps both copies on one
// device; raid1, raid1c3, raid1c4 and raid10 need room on two, three, four
// and two devices, so raid1 metadata with room on one device alone takes no
// new file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "posix/LinuxKernel.h"

// A chunk profile as the kernel's table of them has it: a chunk takes from
// nDevsMin to nDevsMax devices (0: any number), in steps of nDevsIncrement,
// and nDevStripes stripes on each; it keeps nCopies copies of its bytes and
// nParity stripes of parity.
struct CBtrfsProfile {
    unsigned m_nDevsMin;
    unsigned m_nDevsMax;
    unsigned m_nDevsIncrement;
    unsigned m_nDevStripes;
    unsigned m_nCopies;
    unsigned m_nParity;
};

// The rule of one profile's block group flag (LINUX_BTRFS_BLOCK_GROUP_RAID0
// and the rest) (single for 0 or any other value).
CBtrfsProfile BtrfsProfileOf(uint64_t nProfile);

// The profile of the next chunk, as the kernel reduces the profiles that
// chunks of the type have (nProfiles, their flags together) to those that
// nWritableDevices can take, then the most redundant of them; single where
// none is left (a raid1 mounted degraded on one device).
uint64_t BtrfsNextChunkProfile(uint64_t nProfiles, unsigned nWritableDevices);

// The largest a stripe and a chunk of data or metadata may be on a file
// system of nWritableBytes: 1 GiB stripes and 10 GiB chunks of data;
// metadata chunks of 256 MiB, 1 GiB above 50 GiB; no chunk above a tenth of
// the file system.
uint64_t BtrfsMaxChunk(bool bData, uint64_t nWritableBytes);

// The bytes that new chunks of the profile can still hold, made one after
// another as the kernel makes them: each on the devices with the most room
// unallocated, each of its stripes as large as the smallest of theirs
// allows, up to nMaxChunk for the chunk and 1 GiB for a stripe, in 64 KiB
// steps. panUnallocated holds each writable device's bytes outside chunks
// (beyond the first MiB, which no chunk takes); it is used up as the chunks
// are made, and left sorted, the most first. After 65,536 rounds (a chunk,
// or a run of chunks alike on the same devices) the count stops, short
// rather than over.
uint64_t BtrfsNewChunkRoom(const CBtrfsProfile& profile, uint64_t* panUnallocated, size_t nDevices,
                           uint64_t nMaxChunk);
