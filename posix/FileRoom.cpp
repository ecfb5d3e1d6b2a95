#include "posix/FileRoom.h"

#include "posix/LinuxKernel.h"
#include "support/Support.h"

namespace {

// Blocks kept on the ext family for a new directory entry and slack.
const uint64_t EXT_SPARE_BLOCKS = 6;

// Kept where a directory or a master file table may grow.
const uint64_t GROWTH_RESERVE = 64 * 1024;

// Blocks kept on f2fs for a new directory entry and an extended attribute
// node.
const uint64_t F2FS_SPARE_BLOCKS = 4;

// Clusters of the master file table's zone that ntfs3 never gives out to
// data.
const uint64_t NTFS3_MFT_ZONE_CLUSTERS = 100;

// The block size assumed of the file system an NFS server writes to.
const uint64_t NFS_SERVER_BLOCK = 4096;

uint64_t CeilDivide(uint64_t nValue, uint64_t nDivisor) {
    return nValue / nDivisor + (nValue % nDivisor != 0 ? 1 : 0);
}

uint64_t EitherMapping(uint64_t nDataBlocks, uint64_t nBlockSize) {
    uint64_t nPointers = PointerBlocks(nDataBlocks, nBlockSize);
    uint64_t nExtents = ExtentTreeBlocks(nDataBlocks, nBlockSize);
    return nPointers > nExtents ? nPointers : nExtents;
}

// The largest nData with nData + pfnMapping(nData) <= nBlocks, where the
// mapping never shrinks as the data grows, and grows far slower. With
// f(x) = nBlocks - pfnMapping(x): where x fits, nothing above f(x) fits; where
// x does not, f(x) fits. Taking f of each end in turn closes in on the answer
// in a step or two; what is left between the ends is halved.
uint64_t LargestDataThatFits(uint64_t nBlocks, uint64_t nBlockSize,
                             uint64_t (*pfnMapping)(uint64_t, uint64_t)) {
    uint64_t nLow = SaturatingSubtract(nBlocks, pfnMapping(nBlocks, nBlockSize));
    uint64_t nHigh = SaturatingSubtract(nBlocks, pfnMapping(nLow, nBlockSize));
    while (nLow < nHigh) {
        uint64_t nMapping = pfnMapping(nHigh, nBlockSize);
        if (nHigh + nMapping <= nBlocks) return nHigh;
        uint64_t nFits = SaturatingSubtract(nBlocks, nMapping);
        if (nFits <= nLow) break;
        nLow = nFits;
        uint64_t nBound = SaturatingSubtract(nBlocks, pfnMapping(nLow, nBlockSize));
        if (nBound >= nHigh) break;
        nHigh = nBound;
    }
    // nLow fits; nHigh, where above nLow, does not.
    while (nLow + 1 < nHigh) {
        uint64_t nMiddle = nLow + (nHigh - nLow) / 2;
        if (nMiddle + pfnMapping(nMiddle, nBlockSize) <= nBlocks) {
            nLow = nMiddle;
        } else {
            nHigh = nMiddle;
        }
    }
    return nLow;
}

}  // namespace

// Kept apart from LargestFileIn's other cases, which it would otherwise slow
// down.
__attribute__((noinline)) uint64_t LargestFileOnNfsServer(uint64_t nFreeBytes) {
    uint64_t nExt =
        LargestFileIn({LINUX_EXT4_SUPER_MAGIC, NFS_SERVER_BLOCK, ExtEither}, nFreeBytes);
    uint64_t nXfs =
        LargestFileIn({LINUX_XFS_SUPER_MAGIC, NFS_SERVER_BLOCK, ExtExtents}, nFreeBytes);
    return nExt < nXfs ? nExt : nXfs;
}

uint64_t PointerBlocks(uint64_t nDataBlocks, uint64_t nBlockSize) {
    const uint64_t nPointers = nBlockSize / 4;
    const uint64_t nDirect = 12;
    if (nDataBlocks <= nDirect) return 0;
    uint64_t nLeft = nDataBlocks - nDirect;
    uint64_t nBlocks = 1;  // the single indirect block
    if (nLeft <= nPointers) return nBlocks;
    nLeft -= nPointers;
    uint64_t nDouble = nLeft < nPointers * nPointers ? nLeft : nPointers * nPointers;
    nBlocks += 1 + CeilDivide(nDouble, nPointers);  // the double indirect block and its blocks
    nLeft -= nDouble;
    if (nLeft == 0) return nBlocks;
    // The triple indirect block, its double and its single indirect blocks.
    return nBlocks + 1 + CeilDivide(nLeft, nPointers * nPointers) + CeilDivide(nLeft, nPointers);
}

uint64_t ExtentTreeBlocks(uint64_t nDataBlocks, uint64_t nBlockSize) {
    const uint64_t nInInode = 4;
    const uint64_t nPerBlock = (nBlockSize - 12) / 12;
    uint64_t nBlocks = 0;
    for (uint64_t nEntries = nDataBlocks; nEntries > nInInode;) {
        nEntries = CeilDivide(nEntries, nPerBlock);
        nBlocks += nEntries;
    }
    return nBlocks;
}

uint64_t ExtClusterBound(uint64_t nBlockSize, uint64_t nFreeBlocks, uint64_t nDirectoryBytes) {
    const uint64_t nLargest = uint64_t{1} << 30;
    uint64_t nDirectoryBlocks = nDirectoryBytes / nBlockSize;
    if (nDirectoryBlocks * nBlockSize != nDirectoryBytes) return nBlockSize;
    // Each step doubles while both counts stay whole multiples (a cluster
    // that divides the directory's bytes is no larger than they are).
    uint64_t nCluster = nBlockSize;
    for (uint64_t nRatio = 2;
         nCluster * 2 <= nLargest && nFreeBlocks % nRatio == 0 && nDirectoryBlocks % nRatio == 0;
         nRatio *= 2) {
        nCluster *= 2;
    }
    return nCluster;
}

uint64_t XfsInodeChunkBlocks(uint64_t nBlockSize, uint64_t nInodeSize, uint64_t nAgBlocks) {
    const uint64_t nChunkInodes = 64;
    const uint64_t nHeader = 56;
    if (nInodeSize == 0 || nBlockSize < nInodeSize || nBlockSize <= nHeader) return 0;
    uint64_t nPerBlock = nBlockSize / nInodeSize;
    uint64_t nChunkBlocks = nPerBlock >= nChunkInodes ? 1 : nChunkInodes / nPerBlock;
    // An inode number within a group: the bits of its block, then of its
    // place in the block; a record maps a chunk.
    unsigned nBits = 0;
    while (nBits < 40 && (uint64_t{1} << nBits) < nAgBlocks) ++nBits;
    for (uint64_t n = nPerBlock; n > 1; n /= 2) ++nBits;
    uint64_t nRecords = (uint64_t{1} << nBits) / nChunkInodes;
    const uint64_t nLeafRecords = (nBlockSize - nHeader) / 16 / 2;
    const uint64_t nNodeRecords = (nBlockSize - nHeader) / 8 / 2;
    uint64_t nLevels = 1;
    for (uint64_t nBlocks = CeilDivide(nRecords, nLeafRecords); nBlocks > 1; ++nLevels) {
        nBlocks = CeilDivide(nBlocks, nNodeRecords);
    }
    return nChunkBlocks + 2 * nLevels;
}

uint64_t XfsMapReserve(uint64_t nDataBlocks, uint64_t nBlockSize) {
    const uint64_t nRecords = (nBlockSize - 72) / 16;
    uint64_t nLeaves = CeilDivide(nDataBlocks, nRecords);
    return nLeaves + CeilDivide(nLeaves, nRecords) + 9;
}

uint64_t F2fsNodeBlocks(uint64_t nDataBlocks, uint64_t nBlockSize) {
    const uint64_t nPerNode = (nBlockSize - 24) / 4;
    const uint64_t nInInode = 2;  // direct nodes named by the inode, as are indirect ones
    uint64_t nDirect = CeilDivide(nDataBlocks, nPerNode);
    uint64_t nBlocks = 1 + nDirect;  // the inode and the direct nodes
    if (nDirect <= nInInode) return nBlocks;
    uint64_t nLeft = nDirect - nInInode;
    uint64_t nSingle = nLeft < nInInode * nPerNode ? nLeft : nInInode * nPerNode;
    nBlocks += CeilDivide(nSingle, nPerNode);
    nLeft -= nSingle;
    if (nLeft == 0) return nBlocks;
    // The double indirect node and the indirect nodes below it.
    return nBlocks + 1 + CeilDivide(nLeft, nPerNode);
}

uint64_t LargestFileIn(const CFileSystemFacts& facts, uint64_t nFreeBytes) {
    const uint64_t nBlockSize = facts.m_nBlockSize;
    if (nFreeBytes == UINT64_MAX || nBlockSize == 0) return nFreeBytes;
    uint64_t nBlocks = nFreeBytes / nBlockSize;
    switch (facts.m_nType) {
        case LINUX_EXT4_SUPER_MAGIC: {
            if (nBlockSize < 1024) return nFreeBytes;
            if (facts.m_nMapping == ExtExtents) {
                // Counted in clusters: one block each without bigalloc.
                uint64_t nCluster =
                    facts.m_nClusterSize > nBlockSize ? facts.m_nClusterSize : nBlockSize;
                uint64_t nClusters = nFreeBytes / nCluster;
                uint64_t nData = LargestDataThatFits(
                    SaturatingSubtract(nClusters, EXT_SPARE_BLOCKS), nBlockSize, ExtentTreeBlocks);
                return SaturatingMultiply(nData, nCluster);
            }
            uint64_t (*pfnMapping)(uint64_t, uint64_t) =
                facts.m_nMapping == ExtPointerBlocks ? PointerBlocks : EitherMapping;
            uint64_t nData = LargestDataThatFits(SaturatingSubtract(nBlocks, EXT_SPARE_BLOCKS),
                                                 nBlockSize, pfnMapping);
            return SaturatingMultiply(nData, nBlockSize);
        }
        case LINUX_XFS_SUPER_MAGIC: {
            if (nBlockSize < 512) return nFreeBytes;
            uint64_t nData = LargestDataThatFits(
                SaturatingSubtract(nBlocks, facts.m_nInodeChunkBlocks), nBlockSize, XfsMapReserve);
            uint64_t nExtent = CeilDivide(facts.m_nExtentHint, nBlockSize);
            if (nExtent > 1) nData = nData / nExtent * nExtent;
            return SaturatingMultiply(nData, nBlockSize);
        }
        case LINUX_F2FS_SUPER_MAGIC:
            if (nBlockSize < 1024) return nFreeBytes;
            return SaturatingMultiply(
                LargestDataThatFits(SaturatingSubtract(nBlocks, F2FS_SPARE_BLOCKS), nBlockSize,
                                    F2fsNodeBlocks),
                nBlockSize);
        case LINUX_NTFS3_SUPER_MAGIC:
            nFreeBytes =
                SaturatingSubtract(SaturatingSubtract(nFreeBytes, facts.m_nTableGrowth),
                                   SaturatingMultiply(NTFS3_MFT_ZONE_CLUSTERS, nBlockSize));
            [[fallthrough]];
        case LINUX_MSDOS_SUPER_MAGIC:
        case LINUX_FUSE_SUPER_MAGIC:
            return SaturatingSubtract(nFreeBytes,
                                      nBlockSize > GROWTH_RESERVE ? nBlockSize : GROWTH_RESERVE);
        case LINUX_NFS_SUPER_MAGIC:
            return LargestFileOnNfsServer(SaturatingSubtract(nFreeBytes, nBlockSize));
        default:
            return nFreeBytes;
    }
}
