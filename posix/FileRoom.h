// What one new file takes on a file system beyond its data, so that the room
// promised is room that a write of that size gets whole. Pure arithmetic over
// figures the caller has read.
#pragma once

#include <stdint.h>

struct CFileSystemFacts {
    unsigned long m_nType;  // statfs's f_type
    uint64_t m_nBlockSize;  // statvfs's f_frsize: the unit of allocation
    bool m_bPointerBlocks;  // ext*: files mapped by blocks of pointers, not extents
};

// The blocks that map a file of nDataBlocks blocks of nBlockSize bytes on
// ext2 and ext3 (and ext4 without extents): 12 direct pointers in the inode,
// then a single, a double and a triple indirect block, each block of pointers
// holding nBlockSize / 4 of them. Exact: it depends on nothing else.
uint64_t PointerBlocks(uint64_t nDataBlocks, uint64_t nBlockSize);

// The most blocks of an extent tree that map a file of nDataBlocks blocks on
// ext4: the inode holds 4 extents or index entries, a tree block
// (nBlockSize - 12) / 12. Free space can be cut into pieces of one block, so
// each block is taken as an extent of its own: the bound of a file written
// into the most scattered free space.
uint64_t ExtentTreeBlocks(uint64_t nDataBlocks, uint64_t nBlockSize);

// The largest number of bytes that one new file can hold where nFreeBytes are
// free by the counts: on the ext family, whole blocks less those that map
// them; elsewhere the free bytes as they are.
uint64_t LargestFileIn(const CFileSystemFacts& facts, uint64_t nFreeBytes);
