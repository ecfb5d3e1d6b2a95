#include "posix/FileRoom.h"

#include "posix/LinuxKernel.h"
#include "support/Support.h"

namespace {

// Blocks kept on the ext family for a new directory entry and slack.
const uint64_t EXT_SPARE_BLOCKS = 6;

// Kept where a directory or a master file table may grow.
const uint64_t GROWTH_RESERVE = 64 * 1024;

uint64_t CeilDivide(uint64_t nValue, uint64_t nDivisor) {
    return nValue / nDivisor + (nValue % nDivisor != 0 ? 1 : 0);
}

uint64_t EitherMapping(uint64_t nDataBlocks, uint64_t nBlockSize) {
    uint64_t nPointers = PointerBlocks(nDataBlocks, nBlockSize);
    uint64_t nExtents = ExtentTreeBlocks(nDataBlocks, nBlockSize);
    return nPointers > nExtents ? nPointers : nExtents;
}

// The largest nData with nData + pfnMapping(nData) <= nBlocks. The mapping
// grows slower than the data, so the answer lies between nBlocks less the
// mapping of nBlocks and nBlocks itself: a few steps up from the lower end.
uint64_t LargestDataThatFits(uint64_t nBlocks, uint64_t nBlockSize,
                             uint64_t (*pfnMapping)(uint64_t, uint64_t)) {
    uint64_t nData = SaturatingSubtract(nBlocks, pfnMapping(nBlocks, nBlockSize));
    while (nData < nBlocks && nData + 1 + pfnMapping(nData + 1, nBlockSize) <= nBlocks) ++nData;
    return nData;
}

}  // namespace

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

uint64_t XfsMapReserve(uint64_t nDataBlocks, uint64_t nBlockSize) {
    const uint64_t nRecords = (nBlockSize - 72) / 16;
    uint64_t nLeaves = CeilDivide(nDataBlocks, nRecords);
    return nLeaves + CeilDivide(nLeaves, nRecords) + 9;
}

uint64_t LargestFileIn(const CFileSystemFacts& facts, uint64_t nFreeBytes) {
    const uint64_t nBlockSize = facts.m_nBlockSize;
    if (nFreeBytes == UINT64_MAX || nBlockSize == 0) return nFreeBytes;
    uint64_t nBlocks = nFreeBytes / nBlockSize;
    switch (facts.m_nType) {
        case LINUX_EXT4_SUPER_MAGIC: {
            if (nBlockSize < 1024) return nFreeBytes;
            uint64_t (*pfnMapping)(uint64_t, uint64_t) =
                facts.m_nMapping == ExtExtents         ? ExtentTreeBlocks
                : facts.m_nMapping == ExtPointerBlocks ? PointerBlocks
                                                       : EitherMapping;
            uint64_t nData = LargestDataThatFits(SaturatingSubtract(nBlocks, EXT_SPARE_BLOCKS),
                                                 nBlockSize, pfnMapping);
            return SaturatingMultiply(nData, nBlockSize);
        }
        case LINUX_XFS_SUPER_MAGIC:
            if (nBlockSize < 512) return nFreeBytes;
            return SaturatingMultiply(LargestDataThatFits(nBlocks, nBlockSize, XfsMapReserve),
                                      nBlockSize);
        case LINUX_MSDOS_SUPER_MAGIC:
        case LINUX_NTFS3_SUPER_MAGIC:
        case LINUX_FUSE_SUPER_MAGIC:
            return SaturatingSubtract(nFreeBytes,
                                      nBlockSize > GROWTH_RESERVE ? nBlockSize : GROWTH_RESERVE);
        default:
            return nFreeBytes;
    }
}
