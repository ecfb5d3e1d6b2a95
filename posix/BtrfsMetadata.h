// Whether btrfs can make a new file: its metadata, not its data, may be what
// runs out. Pure arithmetic over figures the caller has read.
#pragma once

#include <stdint.h>

// The metadata space as /sys/fs/btrfs/UUID/allocation/metadata/ shows it, and
// the devices' space that no chunk holds yet (BTRFS_IOC_DEV_INFO).
struct CBtrfsMetadataFigures {
    uint64_t m_nTotal;        // total_bytes: the metadata chunks' room
    uint64_t m_nUsed;         // bytes_used
    uint64_t m_nReserved;     // bytes_reserved
    uint64_t m_nPinned;       // bytes_pinned: freed, usable after the commit
    uint64_t m_nMayUse;       // bytes_may_use: promised to operations, the global reserve included
    uint64_t m_nReadOnly;     // bytes_readonly
    uint64_t m_nUnallocated;  // the devices' bytes less those in chunks, less 1 MiB each
    uint64_t m_nNodeSize;
};

// What making a file reserves: the inode, its name and index in the
// directory, the directory's own update and an inherited ACL or property,
// each a path of up to 8 tree nodes copied on write, twice; with the delayed
// references and the free space tree's updates, three times that.
uint64_t BtrfsFileCreationReserve(uint64_t nNodeSize);

// True where a new file's metadata fits in the metadata chunks' free room,
// or where a new metadata chunk large enough for it can still be made (a
// mirrored one takes twice its size).
bool BtrfsCanMakeFile(const CBtrfsMetadataFigures& figures);
