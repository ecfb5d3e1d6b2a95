// What one new file takes on a file system beyond its data, so that the room
// promised is room a write of that size gets whole. Pure arithmetic over
// figures the caller has read.
#pragma once

#include <stdint.h>

struct CFileSystemFacts {
    unsigned long m_nType;    // statfs's f_type
    uint64_t m_nBlockSize;    // statvfs's f_frsize: the unit of allocation
    bool m_bPointerBlocks;    // ext*: files mapped by blocks of pointers, not extents
};

// The largest number of bytes that one new file can hold where nFreeBytes are
// free by the counts.
uint64_t LargestFileIn(const CFileSystemFacts& facts, uint64_t nFreeBytes);
