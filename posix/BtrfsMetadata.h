// Whether btrfs can make a new file: its metadata, not its data, may be what
// runs out. Pure arithmetic over figures the caller has read.
#pragma once

#include <stdint.h>

// The metadata space as /sys/fs/btrfs/UUID/allocation/ shows it, and what new
// metadata chunks can hold (BtrfsNewChunkRoom). What is pinned
// and what writes in flight have promised themselves (bytes_pinned, and
// bytes_may_use beyond the global reserve) is not counted as taken: btrfs
// commits to win it back before it refuses a new file.
struct CBtrfsMetadataFigures {
    uint64_t m_nTotal;          // metadata/total_bytes: the metadata chunks' room
    uint64_t m_nUsed;           // metadata/bytes_used
    uint64_t m_nReserved;       // metadata/bytes_reserved
    uint64_t m_nReadOnly;       // metadata/bytes_readonly
    uint64_t m_nGlobalReserve;  // global_rsv_size: kept for what must never fail
    uint64_t m_nNewChunkRoom;   // what new metadata chunks of its profile can hold
    uint64_t m_nNodeSize;
};

// What making a file reserves: the inode, its reference, its name and index
// in the directory and the directory's own update, each a path of up to 8
// tree nodes copied on write, twice; with the delayed references and the
// free space tree's updates, three times that: 3.75 MiB with 16 KiB nodes,
// 15 MiB with 64 KiB (btrfs_new_inode_prepare in fs/btrfs/inode.c,
// btrfs_calc_insert_metadata_size). A directory with a default ACL or a
// compression property, or a kernel whose security module labels inodes
// (SELinux, Smack), adds an item for each, a fifth more; they are not
// counted.
uint64_t BtrfsFileCreationReserve(uint64_t nNodeSize);

// True where a new file's metadata fits in the metadata chunks' free room
// and what new metadata chunks can hold, together: btrfs makes a chunk for a
// reservation that does not fit. Where it is false no file can be made,
// whatever df says of the data space.
bool BtrfsCanMakeFile(const CBtrfsMetadataFigures& figures);
