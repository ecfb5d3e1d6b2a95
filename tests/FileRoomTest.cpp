// What one new file takes beyond its data. The rows are file systems filled
// until a few kilobytes were left above an amount, and the largest file that
// an ordinary user then wrote whole into them (new, written and synced): the
// room answered must never be more, and gives up no more than 1 MB + 1 %.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "posix/FileRoom.h"
#include "posix/LinuxKernel.h"

namespace {

struct MeasuredRow {
    const char* pszWhat;
    unsigned long nType;
    uint64_t nBlockSize;
    NExtMapping nMapping;
    uint64_t nAvailable;  // f_bavail * f_frsize
    uint64_t nWritten;    // the largest file written whole (in one write where it was less)
    bool bExact;          // the mapping rule is exact there: only the spare blocks are given up
};

const unsigned long EXT = LINUX_EXT4_SUPER_MAGIC;
const unsigned long XFS = LINUX_XFS_SUPER_MAGIC;

TEST(FileRoomTest, MeasuredRoomIsWrittenWhole) {
    const MeasuredRow arrRows[] = {
        {"ext2, 1 KiB, 5 MB", EXT, 1024, ExtPointerBlocks, 5001216, 4980736, true},
        {"ext3, 4 KiB, 5 MB", EXT, 4096, ExtPointerBlocks, 5005312, 4993024, true},
        {"ext3, 1 KiB, -m 5, 20 MB", EXT, 1024, ExtPointerBlocks, 20001792, 19922944, true},
        {"ext3, 1 KiB, 100 MB (triple indirect)", EXT, 1024, ExtPointerBlocks, 100001792, 99609600,
         true},
        {"ext3, 4 KiB, 100 MB", EXT, 4096, ExtPointerBlocks, 100007936, 99905536, true},
        {"ext3, 4 KiB, 1000 MB", EXT, 4096, ExtPointerBlocks, 1000005632, 999022592, true},
        {"ext4 without extents, 4 KiB, 100 MB", EXT, 4096, ExtEither, 100007936, 99905536},
        {"ext4 without extents, 1 KiB, 100 MB", EXT, 1024, ExtEither, 100001792, 99609600},
        {"ext4, 4 KiB, 5 MB", EXT, 4096, ExtExtents, 5005312, 5005312},
        {"ext4 nodelalloc, 4 KiB, 5 MB", EXT, 4096, ExtExtents, 5005312, 5001216},
        {"ext4 data=journal, 4 KiB, 100 MB", EXT, 4096, ExtExtents, 100007936, 100003840},
        {"ext4, 1 KiB, 5 MB", EXT, 1024, ExtExtents, 5001216, 5000192},
        {"ext4 nodelalloc, 4 KiB, 1000 MB", EXT, 4096, ExtExtents, 1000005632, 1000001536},
        // Free space cut into pieces of a block or two: thousands of extents.
        {"ext4, 4 KiB, 20 MB, scattered", EXT, 4096, ExtExtents, 20004864, 19943424},
        {"ext4 nodelalloc, 1 KiB, 5 MB, scattered", EXT, 1024, ExtExtents, 5001216, 4947968},
        {"ext4, 1 KiB, 5 MB, scattered", EXT, 1024, ExtExtents, 5001216, 4953088},
        {"XFS, 4 KiB, 5 MB", XFS, 4096, ExtExtents, 5005312, 4984832},
        {"XFS, 4 KiB, 20 MB, one write", XFS, 4096, ExtExtents, 20004864, 19976192},
        {"XFS, 4 KiB, 100 MB, one write", XFS, 4096, ExtExtents, 100007936, 99983360},
        {"XFS, 4 KiB, 1000 MB, one write", XFS, 4096, ExtExtents, 1000005632, 999982419},
        {"XFS, 1 KiB, 20 MB, one write", XFS, 1024, ExtExtents, 20004864, 19958784},
        {"XFS, 1 KiB, 100 MB, one write", XFS, 1024, ExtExtents, 100007936, 99956048},
        {"vfat, a directory cluster full", LINUX_MSDOS_SUPER_MAGIC, 2048, ExtExtents, 4995072,
         4993024},
        {"ntfs-3g, its file table full", LINUX_FUSE_SUPER_MAGIC, 4096, ExtExtents, 4968448,
         4952064},
        // Written in the guest (Linux 6.1): 20,000,000 bytes stopped there.
        {"f2fs, 4 KiB, 128 MB filled to 20 MB", LINUX_F2FS_SUPER_MAGIC, 4096, ExtExtents, 20000768,
         19976192},
        {"tmpfs, 20 MB", 0x01021994, 4096, ExtExtents, 20004864, 20004864, true},
    };
    for (const MeasuredRow& r : arrRows) {
        CFileSystemFacts facts = {r.nType, r.nBlockSize, r.nMapping};
        uint64_t nRoom = LargestFileIn(facts, r.nAvailable);
        EXPECT_LE(nRoom, r.nWritten) << r.pszWhat;
        EXPECT_GE(nRoom + 1000000 + r.nWritten / 100, r.nWritten) << r.pszWhat;
        uint64_t nSpare = r.nType == EXT ? 6 * r.nBlockSize : 0;
        if (r.bExact) {
            EXPECT_EQ(nRoom, r.nWritten - nSpare) << r.pszWhat;
        }
    }
}

// Set-ups that answered 0 for an amount the write then could not take whole
// (the kernel's ntfs3, f2fs, NFS near full), with the largest file each
// kernel rule lets one write: the amount asked must now answer 250, and the
// room must fit within the kernel's rule, giving up no more than 1 MB + 1 %.
TEST(FileRoomTest, RoomKeepsWhatTheKernelKeeps) {
    const uint64_t KIB = 1024;
    const struct {
        const char* pszWhat;
        unsigned long nType;
        uint64_t nBlockSize;
        uint64_t nAvailable;  // f_bavail * f_frsize
        uint64_t nAsked;      // answered 0 before, and the write failed
        uint64_t nLargest;    // the largest file by the kernel's rule
    } arrRows[] = {
        // 4,888 blocks free; a file of 4,882 takes 6 node blocks: its inode
        // (873 addresses), 4 direct nodes and an indirect one.
        {"f2fs, 128 MB filled to 20 MB + a few KB", LINUX_F2FS_SUPER_MAGIC, 4096, 4888 * 4096,
         20000000, 4882 * 4096},
        // 4,663 clusters free, of which 100 are never given out.
        {"ntfs3, 64 MB filled to 19.1 MB", LINUX_NTFS3_SUPER_MAGIC, 4096, 4663 * 4096, 19000000,
         (4663 - 100) * 4096},
        // The server's ext4 has 4,874 blocks free (19.96 MB), which the
        // client shows as 153 blocks of 128 KiB (20.05 MB); a file there
        // takes all but a block at most, for its directory entry.
        {"NFS of 128 KiB blocks, the exported ext4 at 19.96 MB", LINUX_NFS_SUPER_MAGIC, 128 * KIB,
         153 * 128 * KIB, 20000000, 4873 * 4096},
        // 19 MiB and a block on the server, 20 blocks of 1 MiB on the client.
        {"NFS of 1 MiB blocks, the exported ext4 at 19.93 MB", LINUX_NFS_SUPER_MAGIC, 1024 * KIB,
         20 * 1024 * KIB, 20000000, 19 * 1024 * KIB},
    };
    for (const auto& r : arrRows) {
        uint64_t nRoom = LargestFileIn({r.nType, r.nBlockSize, ExtExtents}, r.nAvailable);
        EXPECT_LT(nRoom, r.nAsked) << r.pszWhat;
        EXPECT_LE(nRoom, r.nLargest) << r.pszWhat;
        EXPECT_GE(nRoom + 1000000 + r.nLargest / 100, r.nLargest) << r.pszWhat;
    }
}

TEST(FileRoomTest, F2fsNodeBlocksAtEachLevel) {
    const uint64_t P = 1018;  // addresses, or node ids, in a node of 4 KiB
    const struct {
        uint64_t nData;
        uint64_t nNodes;
    } arrCases[] = {
        {0, 1},                                        // the inode alone
        {1, 2},                                        // one direct node
        {2 * P, 3},                                    // the two the inode names
        {2 * P + 1, 5},                                // a third under an indirect node
        {(2 + 2 * P) * P, 1 + 2 + 2 * P + 2},          // both indirect nodes full
        {(2 + 2 * P) * P + 1, 1 + 3 + 2 * P + 2 + 2},  // the double indirect node and one below
    };
    for (const auto& c : arrCases) {
        EXPECT_EQ(F2fsNodeBlocks(c.nData, 4096), c.nNodes) << c.nData;
    }
    EXPECT_EQ(F2fsNodeBlocks(4 * 1018 + 1, 4096), 1u + 5 + 1);
    EXPECT_EQ(F2fsNodeBlocks(2 * ((16384 - 24) / 4) + 1, 16384), 1u + 3 + 1) << "16 KiB blocks";
}

TEST(FileRoomTest, PointerBlocksAtEachLevel) {
    const struct {
        uint64_t nData;
        uint64_t nBlockSize;
        uint64_t nMapping;
    } arrCases[] = {
        {0, 1024, 0},
        {12, 1024, 0},                              // direct pointers only
        {13, 1024, 1},                              // the single indirect block
        {12 + 256, 1024, 1},                        // full
        {12 + 256 + 1, 1024, 3},                    // the double indirect block and one below it
        {12 + 256 + 256 * 256, 1024, 1 + 1 + 256},  // full
        {12 + 256 + 256 * 256 + 1, 1024,
         258 + 3},  // the triple indirect block and one of each below
        {12 + 1024 + 1, 4096, 3},
    };
    for (const auto& c : arrCases) {
        EXPECT_EQ(PointerBlocks(c.nData, c.nBlockSize), c.nMapping)
            << c.nData << " x " << c.nBlockSize;
    }
}

TEST(FileRoomTest, ExtentTreeOfOneExtentPerBlock) {
    const struct {
        uint64_t nData;
        uint64_t nBlockSize;
        uint64_t nTree;
    } arrCases[] = {
        {4, 4096, 0},                // four extents in the inode
        {5, 4096, 1},                // one leaf
        {4 * 340, 4096, 4},          // four leaves, indexed from the inode
        {4 * 340 + 1, 4096, 5 + 1},  // five leaves and an index block
        {84 * 84 * 4 + 1, 1024, 337 + 5 + 1},
    };
    for (const auto& c : arrCases) {
        EXPECT_EQ(ExtentTreeBlocks(c.nData, c.nBlockSize), c.nTree)
            << c.nData << " x " << c.nBlockSize;
    }
}

// The room is the largest file that fits, as counting up block by block
// finds it, for each mapping and block size, across the jumps of its levels.
TEST(FileRoomTest, LargestFileIsFoundExactly) {
    for (NExtMapping nMapping : {ExtExtents, ExtPointerBlocks, ExtEither}) {
        for (uint64_t nBlockSize : {1024, 4096}) {
            uint64_t (*pfnMapping)(uint64_t, uint64_t) =
                nMapping == ExtExtents ? ExtentTreeBlocks : PointerBlocks;
            uint64_t nData = 0;
            for (uint64_t nBlocks = 6; nBlocks < 6 + 100000; ++nBlocks) {
                auto Fits = [&](uint64_t n) {
                    uint64_t nMap = pfnMapping(n, nBlockSize);
                    if (nMapping == ExtEither) {
                        nMap =
                            std::max(PointerBlocks(n, nBlockSize), ExtentTreeBlocks(n, nBlockSize));
                    }
                    return n + nMap + 6 <= nBlocks;
                };
                while (Fits(nData + 1)) ++nData;
                ASSERT_EQ(LargestFileIn({EXT, nBlockSize, nMapping}, nBlocks * nBlockSize),
                          nData * nBlockSize)
                    << nMapping << ", " << nBlockSize << ", " << nBlocks;
            }
        }
    }
    for (uint64_t nBlocks = 10; nBlocks < 100000; nBlocks += 7) {
        uint64_t nRoom = LargestFileIn({XFS, 4096, ExtExtents}, nBlocks * 4096) / 4096;
        EXPECT_LE(nRoom + XfsMapReserve(nRoom, 4096), nBlocks) << nBlocks;
        EXPECT_GT(nRoom + 1 + XfsMapReserve(nRoom + 1, 4096), nBlocks) << nBlocks;
    }
}

TEST(FileRoomTest, SmallAndHeldCountsStayInRange) {
    for (unsigned long nType :
         {EXT, XFS, LINUX_MSDOS_SUPER_MAGIC, LINUX_FUSE_SUPER_MAGIC, LINUX_F2FS_SUPER_MAGIC,
          LINUX_NTFS3_SUPER_MAGIC, LINUX_NFS_SUPER_MAGIC}) {
        EXPECT_EQ(LargestFileIn({nType, 4096, ExtEither}, UINT64_MAX), UINT64_MAX) << nType;
        EXPECT_EQ(LargestFileIn({nType, 4096, ExtEither}, 0), 0u) << nType;
        EXPECT_EQ(LargestFileIn({nType, 4096, ExtEither}, 4095), 0u) << nType;
        EXPECT_EQ(LargestFileIn({nType, 4096, ExtEither}, 6 * 4096), 0u) << nType;
    }
    EXPECT_EQ(LargestFileIn({EXT, 4096, ExtEither}, 7 * 4096), 4096u);
}

}  // namespace
