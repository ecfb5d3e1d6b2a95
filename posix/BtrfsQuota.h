// The room that a btrfs quota group leaves a subvolume, from the figures that
// /sys/fs/btrfs/UUID/qgroups/0_ID/ shows of its level-0 group, and where that
// folder is. Pure work over figures the caller has read.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct CQuotaGroupFigures {
    uint64_t m_nLimitFlags;  // bit 1: the referenced bound is on; bit 2: the exclusive one
    uint64_t m_nMaxReferenced;
    uint64_t m_nReferenced;
    uint64_t m_nMaxExclusive;
    uint64_t m_nExclusive;
    // Reserved by writes not yet committed (rsv_data, rsv_meta_pertrans,
    // rsv_meta_prealloc), which the two counts lag behind until the
    // transaction commits, about 30 s.
    uint64_t m_nReservedData;
    uint64_t m_nReservedMetaPerTrans;
    uint64_t m_nReservedMetaPrealloc;
};

const uint64_t QUOTA_LIMIT_REFERENCED = 1;
const uint64_t QUOTA_LIMIT_EXCLUSIVE = 2;

// The bytes that a write may still add before the group refuses it: for each
// bound that is on, its maximum less what it counts and less the
// reservations, held at 0; the smaller where both are on; 2^64 - 1 where none
// is. A bound that is on with a maximum of 0 leaves no room, as the kernel
// judges it (fs/btrfs/qgroup.c, qgroup_check_limits).
uint64_t QuotaGroupRoom(const CQuotaGroupFigures& figures);

// The largest file a write may fill within nRoom bytes of a quota group: a
// buffered write reserves its bytes rounded up to whole sectors, and a tree
// node of metadata (16 KiB by default) for each extent of up to 128 MiB that
// it will make (BTRFS_MAX_EXTENT_SIZE; fs/btrfs/delalloc-space.c).
uint64_t LargestFileInQuota(uint64_t nRoom, uint64_t nSectorSize, uint64_t nNodeSize);

// A figure as sysfs writes it: decimal digits, then at most a line feed.
// False for anything else, a number above 2^64 - 1 included.
bool ReadSysfsNumber(const char* pch, size_t cch, uint64_t& nValue);

// The longest folder QuotaGroupFolder writes, its terminating zero included.
const size_t QUOTA_GROUP_FOLDER_SIZE = 84;

// Writes "/sys/fs/btrfs/UUID/" for the file system's UUID (as
// BTRFS_IOC_FS_INFO gives it, in lower-case hexadecimal with the usual four
// dashes) into szFolder, which has room for QUOTA_GROUP_FOLDER_SIZE bytes;
// returns the terminating zero, after which a name goes.
char* BtrfsFolder(const uint8_t (&abFsid)[16], char* szFolder);

// Writes the folder of the subvolume's level-0 quota group,
// "/sys/fs/btrfs/UUID/qgroups/0_ID/", as BtrfsFolder does.
char* QuotaGroupFolder(const uint8_t (&abFsid)[16], uint64_t nSubvolumeId, char* szFolder);
