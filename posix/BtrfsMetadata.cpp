/*
 * Weighs free metadata, with what new chunks could add, against a worst-case reservation for one
 * new file.
 */
#include "posix/BtrfsMetadata.h"

#include "support/Support.h"

uint64_t BtrfsFileCreationReserve(uint64_t nNodeSize) {
    // The inode, its reference, its directory entry and index, and the
    // directory's update (btrfs_new_inode_prepare).
    const uint64_t ITEMS = 5;
    const uint64_t MAX_LEVEL = 8;
    return SaturatingMultiply(SaturatingMultiply(nNodeSize, ITEMS * MAX_LEVEL * 2), 3);
}

bool BtrfsCanMakeFile(const CBtrfsMetadataFigures& figures) {
    uint64_t nTaken = SaturatingAdd(SaturatingAdd(figures.m_nUsed, figures.m_nReserved),
                                    SaturatingAdd(figures.m_nReadOnly, figures.m_nGlobalReserve));
    // The figures are read one after another and may add up to more than the total; held at 0, the
    // difference cannot wrap into huge room.
    uint64_t nFree = SaturatingSubtract(figures.m_nTotal, nTaken);
    uint64_t nReserve = BtrfsFileCreationReserve(figures.m_nNodeSize);
    return SaturatingAdd(nFree, figures.m_nNewChunkRoom) >= nReserve;
}
