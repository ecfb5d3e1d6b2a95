// The Linux answer (CPosixSystem) over the scripted fake of its calls: the
// free counts and their errors, paths as typed, the ext family's and XFS's
// rules, a file system stopped by an error, and every allocation failing.
#include <errno.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CountingAllocator.h"
#include "PosixSeamFixture.h"

namespace {

// The fixture, named for the unit: the Linux answer over the fake.
class PosixSystemSeamTest : public PosixSeamTest {};

// An interrupted statvfs is asked again, 64 times in all: a file system that
// answers EINTR every time must not keep the program spinning.
TEST_F(PosixSystemSeamTest, StatvfsInterruptedIsAskedAgain64TimesInAll) {
    const struct {
        int nInterruptions;  // -1: every time
        int nCalls;
        DWORD dwCode;
    } arrCases[] = {
        {3, 4, ERROR_SUCCESS},
        {63, 64, ERROR_SUCCESS},
        {64, 64, ERROR_GEN_FAILURE},
        {-1, 64, ERROR_GEN_FAILURE},
    };
    for (const auto& c : arrCases) {
        m_calls = CFakePosixCalls();
        ScriptDirectory("/", Figures(1000, 100));
        m_calls.m_nStatvfsInterruptions = c.nInterruptions;
        EXPECT_EQ(FreeBytesOf("c:\\", c.dwCode), c.dwCode == ERROR_SUCCESS ? 100u * 4096 : 0u)
            << c.nInterruptions;
        EXPECT_EQ(m_calls.m_nStatvfsCalls, c.nCalls) << c.nInterruptions;
    }
}

// A path is handed to the file system as the command line gave it, a
// backslash in a POSIX path being part of a name; a drive-letter form names
// the path after its letter, with backslashes read as slashes.
TEST_F(PosixSystemSeamTest, PathsReachTheFileSystemAsTyped) {
    const struct {
        const char* pszDir;
        const char* pszAsked;
    } arrCases[] = {
        {"/srv/data", "/srv/data"},     {"/d/a\\b", "/d/a\\b"},
        {"/d/a\nb", "/d/a\nb"},         {"c:\\", "/"},
        {"d:\\srv\\data", "/srv/data"}, {"Z:\\srv\\data\\", "/srv/data/"},
    };
    for (const auto& c : arrCases) {
        m_calls = CFakePosixCalls();
        ScriptDirectory(c.pszAsked, Figures(1000, 7));
        EXPECT_EQ(FreeBytesOf(c.pszDir), 7u * 4096) << c.pszDir;
        EXPECT_EQ(m_calls.m_vecCalls.front(), std::string("statvfs ") + c.pszAsked);
    }
}

// A failed statvfs gives its code and, as the reason, what the C library
// says of its errno value (the tests' C library is glibc, whose words the
// program uses on every C library); a value without words here is named.
TEST_F(PosixSystemSeamTest, AFailedQueryGivesTheWordsOfItsErrno) {
    for (int nErrno :
         {EACCES, EPERM, ENOENT, ENOTDIR, ENAMETOOLONG, ELOOP, ENOMEM, EIO, ENODEV, ENXIO,
          ENOMEDIUM, ENOTCONN, ESTALE, ENOSYS, EOVERFLOW, EINVAL, EFAULT, EINTR, ETIMEDOUT}) {
        m_calls = CFakePosixCalls();
        m_calls.m_mapErrors["/x"] = nErrno;
        FreeBytesOf("/x", Win32ErrorFromErrno(nErrno));
        EXPECT_STREQ(m_pszReason, strerror(nErrno)) << nErrno;
    }
    for (int nErrno : {EHOSTDOWN, 4095}) {
        m_calls = CFakePosixCalls();
        m_calls.m_mapErrors["/x"] = nErrno;
        FreeBytesOf("/x", ERROR_GEN_FAILURE);
        EXPECT_EQ(std::string(m_pszReason), "errno " + std::to_string(nErrno));
    }
    // Interrupted every time: the last try's errno.
    m_calls = CFakePosixCalls();
    ScriptDirectory("/", Figures(1000, 100));
    m_calls.m_nStatvfsInterruptions = -1;
    FreeBytesOf("/", ERROR_GEN_FAILURE);
    EXPECT_STREQ(m_pszReason, "Interrupted system call");
}

TEST_F(PosixSystemSeamTest, ErrorsAndFilesAreNoRoom) {
    m_calls.m_mapErrors["/gone"] = ENOENT;
    EXPECT_EQ(FreeBytesOf("/gone", ERROR_PATH_NOT_FOUND), 0u);
    m_calls.m_mapErrors["/denied"] = EACCES;
    EXPECT_EQ(FreeBytesOf("/denied", ERROR_ACCESS_DENIED), 0u);
    // A file has no room of its own.
    ScriptDirectory("/file", Figures(1000, 7));
    m_calls.m_mapStat["/file"].nMode = S_IFREG | 0644;
    EXPECT_EQ(FreeBytesOf("/file", ERROR_PATH_NOT_FOUND), 0u);
}

TEST_F(PosixSystemSeamTest, ByteCountsHoldAtTheTopInsteadOfWrapping) {
    const struct {
        uint64_t nFragment;
        uint64_t nBlocks;
        uint64_t nBytes;
    } arrCases[] = {
        {4096, (uint64_t{1} << 52) - 1, MAX64 - 4095},
        {4096, uint64_t{1} << 52, MAX64},        // 2^64 would wrap to 0
        {4096, (uint64_t{1} << 52) + 1, MAX64},  // would wrap to 4096
        {1, MAX64, MAX64},
        {65536, MAX64, MAX64},
    };
    for (const auto& c : arrCases) {
        struct statvfs st = Figures(MAX64, c.nBlocks);
        st.f_bsize = st.f_frsize = c.nFragment;
        ScriptDirectory("/", st);
        EXPECT_EQ(FreeBytesOf("/"), c.nBytes) << c.nFragment << " x " << c.nBlocks;
    }
}

// The free space is the room a write by the caller gets: f_bavail, not f_bfree
// (ext4 keeps blocks back for root), in fragments of f_frsize bytes (not
// f_bsize); nothing on a file system mounted read-only, nor on one that counts
// inodes and has none left for the caller.
TEST_F(PosixSystemSeamTest, FreeSpaceIsTheRoomAWriteGets) {
    const struct {
        const char* pszWhat;
        uint64_t nFree;       // f_bfree
        uint64_t nAvailable;  // f_bavail
        unsigned long ulFlags;
        uint64_t nFiles;      // f_files
        uint64_t nFilesFree;  // f_favail
        uint64_t nFreeBytes;
    } arrCases[] = {
        {"blocks kept back for root", 1000, 600, 0, 100, 50, 600 * 4096},
        {"no reserve", 1000, 1000, 0, 100, 50, 1000 * 4096},
        {"all of it kept back", 1000, 0, 0, 100, 50, 0},
        {"read-only", 1000, 1000, ST_RDONLY, 100, 50, 0},
        {"read-only and nosuid", 1000, 600, ST_RDONLY | ST_NOSUID, 100, 50, 0},
        {"nosuid only", 1000, 600, ST_NOSUID, 100, 50, 600 * 4096},
        {"no inode left for the caller", 1000, 600, 0, 100, 0, 0},
        {"one inode left", 1000, 600, 0, 100, 1, 600 * 4096},
        {"no inode counts (btrfs)", 1000, 600, 0, 0, 0, 600 * 4096},
    };
    for (const auto& c : arrCases) {
        struct statvfs st = Figures(5000, c.nAvailable, c.ulFlags);
        st.f_bsize = 65536;
        st.f_bfree = c.nFree;
        st.f_files = c.nFiles;
        st.f_ffree = st.f_favail = c.nFilesFree;
        ScriptDirectory("/", st);
        EXPECT_EQ(FreeBytesOf("/"), c.nFreeBytes) << c.pszWhat;
    }
}

// On the ext family the room is whole blocks less those that map them and 6
// for the directory entry: by extents where the directory's flags say new
// files get them; by blocks of pointers where the mount is ext2 or ext3; the
// larger of the two otherwise (a file system converted to extents).
TEST_F(PosixSystemSeamTest, ExtRoomLeavesTheBlocksThatMapTheFile) {
    const struct {
        const char* pszWhy;
        std::optional<unsigned int> flags;
        std::optional<std::string> mountTable;
        uint64_t nFreeBytes;
    } arrCases[] = {
        {"extents", 0x80000, std::nullopt, (994 - 3) * 4096},  // 991 blocks in 3 leaves
        {"mounted as ext3", 0, "7 1 8:1 / /srv rw - ext3 /dev/a rw\n", (994 - 1) * 4096},
        {"mounted as ext2, flags unreadable", std::nullopt, "7 1 8:1 / /srv rw - ext2 /dev/a rw\n",
         (994 - 1) * 4096},
        {"ext4 without the flag", 0, "7 1 8:1 / /srv rw - ext4 /dev/a rw\n", (994 - 3) * 4096},
        {"no mount table", 0, std::optional<std::string>(), (994 - 3) * 4096},
    };
    for (const auto& c : arrCases) {
        m_calls = CFakePosixCalls();
        ScriptDirectory("/srv", Figures(5000, 1000), EXT4);
        m_calls.m_mapInodeFlags["/srv"] = c.flags;
        m_calls.m_mapMountIds["/srv"] = 7;
        m_calls.m_mapFiles["/proc/self/mountinfo"] = c.mountTable;
        EXPECT_EQ(FreeBytesOf("/srv"), c.nFreeBytes) << c.pszWhy;
    }
}

// Every allocation of the Linux answer goes through the one allocator, so
// each can be failed: one that fails ends the run at once with 8. Here a
// drive-letter form (its path) on ext4 without the extents flag (the mount
// table), and a pair of directories on one overlay (the table and the upper
// directory's name).
TEST_F(PosixSystemSeamTest, EachAllocationOfTheAnswerEndsTheRunWith8WhereItFails) {
    auto ScriptExt = [this] {
        m_calls = CFakePosixCalls();
        ScriptDirectory("/srv", Figures(5000, 1000), EXT4);
        m_calls.m_mapInodeFlags["/srv"] = 0;
        m_calls.m_mapMountIds["/srv"] = 7;
        m_calls.m_mapFiles["/proc/self/mountinfo"] = "7 1 8:1 / /srv rw - ext4 /dev/a rw\n";
    };
    auto AskExt = [this] {
        uint64_t nFreeBytes = 0;
        const char* pszReason = nullptr;
        return m_system.GetFreeBytes("d:\\srv", nFreeBytes, pszReason);
    };
    ScriptExt();
    CCountingAllocator allocator;
    ASSERT_EQ(AskExt(), 0u);
    long nAllocations = allocator.GetCount();
    EXPECT_EQ(nAllocations, 2);  // the path and the mount table
    for (long nFailAt = 1; nFailAt <= nAllocations; ++nFailAt) {
        ScriptExt();
        allocator.Reset(nFailAt);
        EXPECT_EXIT(AskExt(), ::testing::ExitedWithCode(8), "") << "allocation " << nFailAt;
    }
}

// ext4 counts in clusters where the directory's st_blocks and the free count
// allow one larger than a block (bigalloc): the data, each block of the
// extent tree and each of the 6 blocks for the directory entry take a whole
// cluster. The figures say it without another call: ext4 asks only what it
// asks anyway (statvfs, stat, statfs, its options, the directory's flags and
// quotas).
TEST_F(PosixSystemSeamTest, ExtBigallocCountsWholeClusters) {
    const struct {
        const char* pszWhy;
        blkcnt_t nDirectorySectors;  // st_blocks
        uint64_t nFree;              // f_bfree = f_bavail, 4 KiB blocks
        uint64_t nRoom;
    } arrCases[] = {
        {"a one-block directory", 8, 1216, (1216 - 6 - 4) * 4096},  // 1,206 blocks in 4 leaves
        {"16 blocks, an odd free count", 128, 1001, (1001 - 6 - 3) * 4096},
        // 64 KiB clusters: 76 free, 6 kept, a leaf for 69 extents.
        {"bigalloc, a 16-block directory", 128, 76 * 16, 69 * 65536},
        {"bigalloc, a one-cluster directory", 128, 62 * 16, 55 * 65536},
        // A directory that holds nothing bounds nothing: 1,024 free blocks
        // may be one cluster of 4 MiB, less than the 6 kept.
        {"a directory of inline entries", 0, 1024, 0},
    };
    for (const auto& c : arrCases) {
        m_calls = CFakePosixCalls();
        ScriptDirectory("/srv", Figures(16000, c.nFree), EXT4);
        m_calls.m_mapStat["/srv"].nBlocks = c.nDirectorySectors;
        m_calls.m_mapInodeFlags["/srv"] = 0x80000;
        EXPECT_EQ(FreeBytesOf("/srv"), c.nRoom) << c.pszWhy;
        EXPECT_EQ(m_calls.m_vecCalls,
                  (std::vector<std::string>{"statvfs /srv", "stat /srv", "statfs /srv",
                                            "superoptions /srv", "open /srv", "getflags /srv",
                                            "quotactl_fd /srv", "quotactl_fd /srv",
                                            "quotactl_fd /srv", "close /srv"}))
            << c.pszWhy;
    }
}

// XFS keeps back what a new inode chunk takes (64 inodes of 512 bytes: 8
// blocks, and a block at each of 2 levels of both inode btrees) and takes
// the data in whole extents of the hint that the directory gives its new
// files; where either ioctl fails its rule is left out.
TEST_F(PosixSystemSeamTest, XfsKeepsAnInodeChunkAndWholeExtentsOfTheHint) {
    const uint32_t INHERIT = LINUX_FS_XFLAG_EXTSZINHERIT;
    const uint32_t HINT = 16 << 20;
    const struct {
        const char* pszWhy;
        XfsAnswer answer;
        uint64_t nFree;
        uint64_t nRoom;  // in 4 KiB blocks
    } arrCases[] = {
        // 988 blocks: 974 of data, 4 leaves of the block map, 1 above, 9.
        {"no hint", {}, 1000, 974},
        {"the geometry unreadable", {XfsHint{0, 0}, std::nullopt}, 1000, 986},
        {"2 KiB inodes", {XfsHint{0, 0}, XfsGeometry{4096, 2048, 20480}}, 1000, 950},
        {"a 16 MiB hint, 39 MiB free", {XfsHint{INHERIT, HINT}}, 10000, 2 * 4096},
        {"a 16 MiB hint, 4 MiB free", {XfsHint{INHERIT, HINT}}, 1000, 0},
        {"the hint of the directory itself", {XfsHint{LINUX_FS_XFLAG_EXTSIZE, HINT}}, 1000, 0},
        {"a size without its flag", {XfsHint{0, HINT}}, 1000, 974},
        {"a hint of 2.5 blocks", {XfsHint{INHERIT, 10240}}, 1000, 972},
        {"the hint unreadable", {std::nullopt, XfsGeometry{}}, 1000, 974},
    };
    for (const auto& c : arrCases) {
        m_calls = CFakePosixCalls();
        ScriptDirectory("/srv", Figures(16000, c.nFree), LINUX_XFS_SUPER_MAGIC);
        m_calls.m_mapXfs["/srv"] = c.answer;
        m_calls.m_mapInodeFlags["/srv"] = 0;  // opens: not shut down
        EXPECT_EQ(FreeBytesOf("/srv"), c.nRoom * 4096) << c.pszWhy;
    }
}

// A file system stopped by an error refuses every write although statvfs
// does not say read-only: ext4 and btrfs show it among the superblock's
// options, a shut down XFS fails the opening of a directory with EIO.
TEST_F(PosixSystemSeamTest, AFileSystemStoppedByAnErrorHasNoRoom) {
    const struct {
        const char* pszWhy;
        unsigned long nType;
        const char* pszSuperOptions;  // null: no mount table
        int nOpenErrno;               // XFS: opening the directory fails so
        uint64_t nFreeBytes;
    } arrCases[] = {
        {"ext4 after an error, errors=remount-ro", EXT4, "rw,errors=remount-ro,emergency_ro", 0, 0},
        {"ext4 after the shutdown ioctl", EXT4, "rw,shutdown", 0, 0},
        {"ext4 that may go read-only on an error", EXT4, "rw,errors=remount-ro", 0,
         (994 - 3) * 4096},
        {"ext4 without a mount table", EXT4, nullptr, 0, (994 - 3) * 4096},
        {"btrfs after an error", BTRFS, "rw,emergency_ro,subvolid=5,subvol=/", 0, 0},
        {"XFS shut down", LINUX_XFS_SUPER_MAGIC, nullptr, EIO, 0},
        {"XFS, a directory the caller cannot open", LINUX_XFS_SUPER_MAGIC, nullptr, EACCES,
         LargestFileIn({LINUX_XFS_SUPER_MAGIC, 4096, ExtExtents}, 1000 * 4096)},
    };
    for (const auto& c : arrCases) {
        m_calls = CFakePosixCalls();
        ScriptDirectory("/srv", Figures(5000, 1000), c.nType);
        m_calls.m_mapInodeFlags["/srv"] = 0x80000;
        m_calls.m_mapMountIds["/srv"] = 7;
        m_calls.m_mapFiles["/proc/self/mountinfo"] =
            c.pszSuperOptions
                ? std::optional<std::string>(std::string("7 1 8:1 / /srv rw - x /dev/a ") +
                                             c.pszSuperOptions + "\n")
                : std::nullopt;
        // A kernel without statmount: the mount table tells.
        if (c.nType != LINUX_XFS_SUPER_MAGIC) m_calls.m_mapSuperOptions["/srv"] = std::nullopt;
        if (c.nOpenErrno != 0) m_calls.m_mapOpenErrors["/srv"] = c.nOpenErrno;
        EXPECT_EQ(FreeBytesOf("/srv"), c.nFreeBytes) << c.pszWhy;
    }
    // Where statmount gives the mount's own options, no table is read (none
    // is scripted here); where they do not fit, the table is.
    const struct {
        std::string strOptions;
        uint64_t nFreeBytes;
    } arrOwnOptions[] = {
        {"errors=remount-ro,emergency_ro", 0},
        {"shutdown", 0},
        {"", (994 - 3) * 4096},
        {"noshutdown,errors=remount-ro", (994 - 3) * 4096},
        {"emergency_ro=1", (994 - 3) * 4096},
    };
    for (const auto& c : arrOwnOptions) {
        m_calls = CFakePosixCalls();
        ScriptDirectory("/srv", Figures(5000, 1000), EXT4);
        m_calls.m_mapInodeFlags["/srv"] = 0x80000;
        m_calls.m_mapSuperOptions["/srv"] = c.strOptions;
        EXPECT_EQ(FreeBytesOf("/srv"), c.nFreeBytes) << c.strOptions;
    }
    m_calls = CFakePosixCalls();
    ScriptDirectory("/srv", Figures(5000, 1000), EXT4);
    m_calls.m_mapInodeFlags["/srv"] = 0x80000;
    m_calls.m_mapSuperOptions["/srv"] = std::string(600, 'x');
    m_calls.m_mapMountIds["/srv"] = 7;
    m_calls.m_mapFiles["/proc/self/mountinfo"] = "7 1 8:1 / /srv rw - ext4 /dev/a rw,shutdown\n";
    EXPECT_EQ(FreeBytesOf("/srv"), 0u) << "options too long for statmount's answer";

    // A table larger than the first block it is read into is read whole.
    std::string strTable;
    for (int i = 0; strTable.size() < 8192; ++i) {
        strTable += std::to_string(1000 + i) + " 1 9:" + std::to_string(i) + " / /m" +
                    std::to_string(i) + " rw - tmpfs tmp rw\n";
    }
    m_calls = CFakePosixCalls();
    ScriptDirectory("/srv", Figures(5000, 1000), EXT4);
    m_calls.m_mapInodeFlags["/srv"] = 0x80000;
    m_calls.m_mapMountIds["/srv"] = 7;
    m_calls.m_mapFiles["/proc/self/mountinfo"] =
        strTable + "7 1 8:1 / /srv rw - ext4 /dev/a rw,emergency_ro\n";
    m_calls.m_mapSuperOptions["/srv"] = std::nullopt;
    EXPECT_EQ(FreeBytesOf("/srv"), 0u);
}

}  // namespace
