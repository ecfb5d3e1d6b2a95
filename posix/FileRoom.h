// What one new file takes on a file system beyond its data, so that the room
// promised is room that a write of that size gets whole. Pure arithmetic over
// figures the caller has read. Each rule is stated once here, at the function
// that applies it; LargestFileIn says which rules a type gets.
#pragma once

#include <stdint.h>

// How the ext family maps a new file's blocks (CPosixSystem::GetExtMapping
// says how it is chosen).
enum NExtMapping {
    ExtExtents,        // ext4: the directory's flags say new files get extents
    ExtPointerBlocks,  // mounted as ext2 or ext3: blocks of pointers
    ExtEither,         // ext4 without the flag: a file system converted to
                       // extents gives new files extents even so
};

struct CFileSystemFacts {
    unsigned long m_nType;   // statfs's f_type
    uint64_t m_nBlockSize;   // statvfs's f_frsize
    NExtMapping m_nMapping;  // on the ext family
    // ext4 with extents: the unit of allocation, ExtClusterBound (0: a block).
    uint64_t m_nClusterSize = 0;
    // XFS: the extent size hint that new files of the directory get, in
    // bytes (0: none), and the blocks that a new inode chunk takes
    // (XfsInodeChunkBlocks; 0: not known). CPosixSystem::GetXfsFacts reads
    // both.
    uint64_t m_nExtentHint = 0;
    uint64_t m_nInodeChunkBlocks = 0;
    // ntfs3: the bytes its file table may grow by for a new file
    // (GetNtfs3TableGrowth; 0: it has a free record).
    uint64_t m_nTableGrowth = 0;
};

// The blocks that map a file of nDataBlocks blocks of nBlockSize bytes on
// ext2 and ext3 (and ext4 without extents): 12 direct pointers in the inode,
// then a single, a double and a triple indirect block, each block of pointers
// holding nBlockSize / 4 of them (fs/ext4/indirect.c, ext4_block_to_path;
// fs/ext2/inode.c alike). Exact: it depends on nothing else. About 0.1 % of
// the data with 4 KiB blocks, 0.4 % with 1 KiB.
uint64_t PointerBlocks(uint64_t nDataBlocks, uint64_t nBlockSize);

// The most blocks of an extent tree that map a file of nDataBlocks blocks on
// ext4: the inode holds 4 extents or index entries, a tree block
// (nBlockSize - 12) / 12 (fs/ext4/extents.c, ext4_ext_space_root and
// ext4_ext_space_block). Free space can be cut into pieces of one block, so
// each block is taken as an extent of its own: the bound of a file written
// into the most scattered free space. About 0.3 % of the data with 4 KiB
// blocks, 1.2 % with 1 KiB.
uint64_t ExtentTreeBlocks(uint64_t nDataBlocks, uint64_t nBlockSize);

// The largest cluster that ext4 (bigalloc, mkfs.ext4 -O bigalloc: a cluster
// of 2^k blocks is the unit of allocation) may have, where nFreeBlocks blocks
// are free (f_bfree) and a directory holds nDirectoryBytes (st_blocks x 512).
// The cluster is read from no file: ext4 counts both in whole clusters (its
// free count is kept in clusters, ext4_statfs in fs/ext4/super.c, and every
// cluster a file or directory maps counts whole in its st_blocks). So the
// cluster is a power of two of blocks that divides both, and no larger than
// the directory (which holds one cluster at least). Without bigalloc a
// one-block directory gives one block; a directory of more blocks may give
// more than the truth, never less (then up to 7 such clusters more are given
// up: the 6 of LargestFileIn and the rounding of the data). A directory that
// holds nothing (its entries inline in the inode, inline_data) bounds
// nothing: the free count alone, up to ext4's largest cluster (1 GiB),
// decides.
uint64_t ExtClusterBound(uint64_t nBlockSize, uint64_t nFreeBlocks, uint64_t nDirectoryBytes);

// The blocks that making a file takes from XFS where no allocated inode is
// free: a new chunk of 64 inodes (or one block, where a block holds more)
// and, for each of the inode btree and the free inode btree, a block at
// each of its levels, as XFS reserves for it (XFS_IALLOC_SPACE_RES,
// fs/xfs/libxfs/xfs_trans_space.h). The levels are those of the largest
// allocation group that nAgBlocks allows, with the v5 btree block header (56
// bytes): 16-byte records, 8-byte keys and pointers, each block half full.
// With 512-byte inodes and 4 KiB blocks: 12 blocks in groups up to 512 MiB,
// 14 up to 128 GiB, 16 above.
uint64_t XfsInodeChunkBlocks(uint64_t nBlockSize, uint64_t nInodeSize, uint64_t nAgBlocks);

// What XFS reserves for a delayed write of nDataBlocks blocks beyond them
// (fs/xfs/libxfs/xfs_bmap.c, xfs_bmap_worst_indlen): the worst case of its
// block map, a btree whose blocks hold (nBlockSize - 72) / 16 records, two
// levels of it and 9 blocks for the levels above and the allocator's
// refills. About 0.4 % of the data with 4 KiB blocks, 1.7 % with 1 KiB.
uint64_t XfsMapReserve(uint64_t nDataBlocks, uint64_t nBlockSize);

// The node blocks that map a file of nDataBlocks blocks on f2fs: its inode,
// taken to hold no address itself (inline data, extra attributes and inline
// extended attributes take its room), direct nodes of (nBlockSize - 24) / 4
// addresses each (1,018 with 4 KiB blocks), two of them named by the inode,
// then two indirect nodes of as many direct nodes, then a double indirect
// one (include/linux/f2fs_fs.h, DEF_ADDRS_PER_BLOCK and the inode's i_nid).
// Nodes count against the same free blocks as data: about 0.1 % of the data.
uint64_t F2fsNodeBlocks(uint64_t nDataBlocks, uint64_t nBlockSize);

// The largest number of bytes that one new file can hold where nFreeBytes are
// free by the counts, by the file system's type:
// - the ext family: whole blocks less those that map them (ExtentTreeBlocks,
//   PointerBlocks, or the larger of the two, by m_nMapping) and 6 blocks for
//   the directory entry (a full directory block splits into two, an index
//   one more: fs/ext4/namei.c, do_split and make_indexed_dir) and slack;
//   with extents, in units of m_nClusterSize: on bigalloc the data, every
//   block of its extent tree (an extent for each cluster, in scattered free
//   space) and each of the 6 blocks takes a whole cluster (with 64 KiB
//   clusters about 400 KiB and 0.3 %);
// - XFS: whole blocks less XfsMapReserve and m_nInodeChunkBlocks, the data
//   in whole extents of the hint where there is one: a write allocates the
//   whole aligned extent around it, and reserves it first
//   (fs/xfs/xfs_iomap.c), so with a 16 MiB hint 10 MB free hold no file at
//   all;
// - f2fs: whole blocks less the file's node blocks (F2fsNodeBlocks) and 4
//   for its directory entry (a dentry block, its direct and indirect nodes)
//   and an extended attribute node; f_bavail already leaves out the
//   reserved and over-provisioned segments (fs/f2fs/super.c, f2fs_statfs);
// - FAT (vfat), NTFS and file systems in user space (FUSE: ntfs-3g,
//   fusefat): 64 KiB or a block, whichever is more, for a directory that
//   grows by a cluster or a master file table that grows by a step; on the
//   kernel's NTFS (ntfs3) 100 clusters more, which it never gives out to
//   data (NTFS_MIN_MFT_ZONE, fs/ntfs3/fsntfs.c), and the growth of its file
//   table, m_nTableGrowth (Ntfs3Table.h);
// - NFS: one block of the client less, since it rounds f_bavail up to its
//   block size, 128 KiB and more (fs/nfs/super.c, nfs_statfs); then what
//   the server's file system takes, as ext4 (the larger of its two
//   mappings) or XFS of 4 KiB blocks would, whichever takes more;
// - any other (tmpfs, exFAT, btrfs, whose bounds are BtrfsRoom.h's): as it
//   is.
uint64_t LargestFileIn(const CFileSystemFacts& facts, uint64_t nFreeBytes);

// What an NFS server lets a new file take where nFreeBytes are free (by its
// file system or by its quotas, which count what the file's mapping takes
// too): the less of what ext4 and XFS of 4 KiB blocks would give.
uint64_t LargestFileOnNfsServer(uint64_t nFreeBytes);
