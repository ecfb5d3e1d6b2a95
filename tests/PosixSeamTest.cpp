// The Linux answer with its calls to the system answered by a scripted fake
// (CFakePosixCalls) that fails on any call it was not scripted for.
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

#include "FakePosixCalls.h"
#include "posix/DiskQuota.h"
#include "posix/PosixSystem.h"
#include "system/Win32Types.h"

namespace {

const uint64_t MAX64 = UINT64_MAX;
const uint64_t MB = 1000000;
const unsigned long TMPFS = 0x01021994;
const unsigned long EXT4 = 0xEF53;
const unsigned long BTRFS = 0x9123683E;
const unsigned long OVERLAY = 0x794C7630;

// Statvfs figures of 4 KiB blocks: free counts that differ from one directory
// to the next (as any write beside the check makes them), totals that say
// which stores can be told apart by totals alone.
struct statvfs Figures(uint64_t nBlocks, uint64_t nFree, unsigned long ulFlags = 0) {
    struct statvfs st = {};
    st.f_bsize = 4096;
    st.f_frsize = 4096;
    st.f_blocks = nBlocks;
    st.f_bfree = nFree;
    st.f_bavail = nFree;
    st.f_files = 1000;
    st.f_ffree = 500;
    st.f_favail = 500;
    st.f_flag = ulFlags;
    return st;
}

class PosixSeamTest : public ::testing::Test {
protected:
    CFakePosixCalls m_calls;
    CPosixSystem m_system{m_calls};

    // A directory whose free space is asked: statvfs, stat and statfs, and
    // where the file system can have disk quotas, quotas off.
    void ScriptDirectory(const std::string& strPath, const struct statvfs& st,
                         unsigned long nType = TMPFS, dev_t nDevice = 0x10) {
        m_calls.m_mapStatvfs[strPath] = st;
        m_calls.m_mapStat[strPath] = {nDevice};
        m_calls.m_mapTypes[strPath] = nType;
        if (MayHaveDiskQuotas(nType)) m_calls.m_mapDirectoryQuotas[strPath] = {};
    }
    uint64_t FreeBytesOf(const char* pszDir, DWORD dwExpected = ERROR_SUCCESS) {
        uint64_t nFreeBytes = 12345;
        EXPECT_EQ(m_system.GetFreeBytes(pszDir, nFreeBytes), dwExpected) << pszDir;
        return nFreeBytes;
    }
    void ScriptWrites(std::initializer_list<WriteStep> listSteps) {
        m_calls.m_write.emplace();
        m_calls.m_write->queSteps.assign(listSteps);
        // The signals that a failed write raises are the process's own.
        m_calls.m_pSignals = &PosixLibraryCalls();
    }
    static bool IsSigpipePending() {
        sigset_t setPending;
        sigpending(&setPending);
        return sigismember(&setPending, SIGPIPE) == 1;
    }
};

TEST_F(PosixSeamTest, StatvfsInterruptedEveryTimeFailsAfterBoundedRetries) {
    ScriptDirectory("/", Figures(1000, 100));
    m_calls.m_nStatvfsInterruptions = -1;
    EXPECT_EQ(FreeBytesOf("c:\\", ERROR_GEN_FAILURE), 0u);
    EXPECT_GT(m_calls.m_nStatvfsCalls, 1);
    EXPECT_LE(m_calls.m_nStatvfsCalls, 1000);
}

TEST_F(PosixSeamTest, StatvfsInterruptedAFewTimesIsAskedAgain) {
    ScriptDirectory("/", Figures(1000, 100));
    m_calls.m_nStatvfsInterruptions = 3;
    EXPECT_EQ(FreeBytesOf("c:\\"), 100u * 4096);
    EXPECT_EQ(m_calls.m_nStatvfsCalls, 4);
}

// A path is handed to the file system as the command line gave it, a
// backslash in a POSIX path being part of a name; a drive-letter form names
// the path after its letter, with backslashes read as slashes.
TEST_F(PosixSeamTest, PathsReachTheFileSystemAsTyped) {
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

TEST_F(PosixSeamTest, ErrorsAndFilesAreNoRoom) {
    m_calls.m_mapErrors["/gone"] = ENOENT;
    EXPECT_EQ(FreeBytesOf("/gone", ERROR_PATH_NOT_FOUND), 0u);
    m_calls.m_mapErrors["/denied"] = EACCES;
    EXPECT_EQ(FreeBytesOf("/denied", ERROR_ACCESS_DENIED), 0u);
    // A file has no room of its own.
    ScriptDirectory("/file", Figures(1000, 7));
    m_calls.m_mapStat["/file"].nMode = S_IFREG | 0644;
    EXPECT_EQ(FreeBytesOf("/file", ERROR_PATH_NOT_FOUND), 0u);
}

TEST_F(PosixSeamTest, ByteCountsHoldAtTheTopInsteadOfWrapping) {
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
TEST_F(PosixSeamTest, FreeSpaceIsTheRoomAWriteGets) {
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

// A mount table with what the identity rule must tell apart. Mount 30 is a
// disk and 31 a bind of one of its subdirectories; 32 a disk of the same size;
// 40 and 41 two subvolumes of one btrfs; 51 an overlay whose upper directory
// (with a blank and a comma in its name) is on the tmpfs 50; 52 an overlay
// whose upper directory this process cannot reach (a container's root); 53 an
// overlay without an upper directory; 70 a line cut short.
const char MOUNT_TABLE[] =
    "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 21 8:17 / /data rw,relatime shared:2 - ext4 /dev/sdb1 rw\n"
    "31 21 8:17 /sub /bind rw,relatime - ext4 /dev/sdb1 rw\n"
    "32 21 8:33 / /twin rw,relatime - ext4 /dev/sdc1 rw\n"
    "40 21 0:40 / /btrfs rw - btrfs /dev/loop0 rw,subvolid=5,subvol=/\n"
    "41 21 0:40 /a /vol-a rw master:3 - btrfs /dev/loop0 rw,subvolid=256,subvol=/a\n"
    "50 21 0:50 / /upperfs rw - tmpfs tmp rw,size=8192k\n"
    "51 21 0:51 / /ov rw - overlay overlay "
    "rw,lowerdir=/l,upperdir=/upperfs/a\\134\\054b=c\\040d/u,workdir=/upperfs/w,uuid=on\n"
    "52 21 0:52 / /ov-gone rw - overlay overlay rw,lowerdir=/l,upperdir=/host/u,workdir=/host/w\n"
    "53 21 0:53 / /ov-ro ro - overlay overlay ro,lowerdir=/l1:/l2\n"
    "60 21 0:60 / /other-tmpfs rw - tmpfs tmp rw,size=8192k\n"
    "70 21 0:70\n";

// Two directories are one store by what their file systems are, never by
// their free counts; each row is asked in both orders.
TEST_F(PosixSeamTest, OneStoreByTheFileSystemsThemselves) {
    struct Directory {
        dev_t nDevice;
        uint64_t nMountId;
        struct statvfs stFigures;
    };
    const std::map<std::string, Directory> mapDirectories = {
        {"/data/x", {0x811, 30, Figures(25000, 100)}},
        {"/data/y", {0x811, 30, Figures(25000, 200)}},
        {"/bind", {0x811, 31, Figures(25000, 300)}},
        {"/twin", {0x821, 32, Figures(25000, 100)}},  // every figure as /data/x
        {"/btrfs/top", {0x2c, 40, Figures(60000, 50)}},
        {"/vol-a", {0x2d, 41, Figures(60000, 60)}},
        {"/upperfs/other", {0x32, 50, Figures(2048, 10)}},
        {"/upperfs/a,b=c d/u", {0x32, 50, Figures(2048, 11)}},
        {"/ov/w", {0x33, 51, Figures(2048, 12)}},
        {"/ov-gone/w", {0x34, 52, Figures(2048, 13)}},
        {"/other-tmpfs", {0x3c, 60, Figures(2048, 14)}},
        {"/ov-ro/w", {0x35, 53, Figures(2048, 0, ST_RDONLY)}},
        {"/cut", {0x46, 70, Figures(100, 1)}},
        {"/no-statx", {0x47, 0, Figures(100, 1)}},
    };
    const struct {
        const char* pszDir1;
        const char* pszDir2;
        int nSame;
        const char* pszWhy;
    } arrCases[] = {
        {"/data/x", "/data/y", 1, "one device"},
        {"/data/x", "/bind", 1, "a bind mount of the same disk"},
        {"/data/x", "/twin", 0, "two disks of one size: totals and free counts agree"},
        {"/btrfs/top", "/vol-a", 1, "btrfs subvolumes: devices differ, the superblock is one"},
        {"/btrfs/top", "/data/x", 0, "btrfs and ext4"},
        {"/ov/w", "/upperfs/other", 1, "an overlay and its upper's store"},
        {"/ov/w", "/other-tmpfs", 0, "an overlay and a store of the same totals"},
        {"/ov/w", "/data/x", 0, "an overlay and another disk"},
        {"/ov-gone/w", "/other-tmpfs", 1, "upper out of reach: the same totals"},
        {"/ov-gone/w", "/data/x", 0, "upper out of reach: other totals"},
        {"/ov-ro/w", "/ov/w", 0, "an overlay without an upper directory is a store of its own"},
        {"/cut", "/data/x", 1, "a line that does not parse: one store"},
        {"/no-statx", "/data/x", 1, "no mount id: one store"},
        {"/data/x", "/no/such/dir", 1, "a directory that is not there: one store"},
    };
    for (const auto& [strPath, dir] : mapDirectories) {
        m_calls.m_mapStat[strPath] = {dir.nDevice};
        m_calls.m_mapStatvfs[strPath] = dir.stFigures;
        m_calls.m_mapMountIds[strPath] = dir.nMountId;
    }
    m_calls.m_mapErrors["/no/such/dir"] = ENOENT;
    m_calls.m_mapErrors["/host/u"] = ENOENT;
    m_calls.m_mapFiles["/proc/self/mountinfo"] = MOUNT_TABLE;
    for (const auto& c : arrCases) {
        EXPECT_EQ(m_system.IsSameVolume(c.pszDir1, c.pszDir2), c.nSame) << c.pszWhy;
        EXPECT_EQ(m_system.IsSameVolume(c.pszDir2, c.pszDir1), c.nSame) << c.pszWhy << ", reversed";
    }

    // The upper directory's path covered by another file system (its totals
    // are not the overlay's): the overlay is known by its totals alone.
    m_calls.m_mapStatvfs["/upperfs/a,b=c d/u"] = Figures(4096, 11);
    EXPECT_EQ(m_system.IsSameVolume("/ov/w", "/other-tmpfs"), 1);
    EXPECT_EQ(m_system.IsSameVolume("/ov/w", "/data/x"), 0);

    // No mount table: one store.
    m_calls.m_mapFiles["/proc/self/mountinfo"] = std::nullopt;
    EXPECT_EQ(m_system.IsSameVolume("/data/x", "/twin"), 1);
}

// A mount table as large as the first block the program reads it into is read
// again, whole, into a larger one; the mount looked for is at its end.
TEST_F(PosixSeamTest, AMountTableLargerThanTheFirstBlockIsReadWhole) {
    std::string strTable;
    for (int i = 0; strTable.size() < (size_t{64} << 10); ++i) {
        strTable += std::to_string(1000 + i) + " 1 9:" + std::to_string(i) + " / /m" +
                    std::to_string(i) + " rw - tmpfs tmp rw\n";
    }
    strTable += "900 1 8:1 / /a rw - ext4 /dev/a rw\n901 1 8:2 / /b rw - ext4 /dev/b rw\n";
    m_calls.m_mapFiles["/proc/self/mountinfo"] = strTable;
    for (const auto& [pszPath, nId] : {std::pair{"/a", 900}, std::pair{"/b", 901}}) {
        m_calls.m_mapStat[pszPath] = {static_cast<dev_t>(nId)};
        m_calls.m_mapStatvfs[pszPath] = Figures(100, 1);
        m_calls.m_mapMountIds[pszPath] = static_cast<uint64_t>(nId);
    }
    EXPECT_EQ(m_system.IsSameVolume("/a", "/b"), 0);
}

// On the ext family the room is whole blocks less those that map them and 6
// for the directory entry: by extents where the directory's flags say new
// files get them; by blocks of pointers where the mount is ext2 or ext3; the
// larger of the two otherwise (a file system converted to extents).
TEST_F(PosixSeamTest, ExtRoomLeavesTheBlocksThatMapTheFile) {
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

// Disk quotas: the caller's user quota and the quota of the group a new file
// gets bound the room, where the file system enforces them, less what the
// file takes beyond its data there; a kernel before 5.14 is asked on the
// block device. Where any of it cannot be read, the file system's room
// stands.
class QuotaSeamTest : public PosixSeamTest {
protected:
    static constexpr uint64_t FS_BLOCKS = 1000000;  // 4 GB free
    const uint64_t FS_ROOM = LargestFileIn({EXT4, 4096, ExtExtents}, FS_BLOCKS * 4096);

    // The room that ext4 gives a write of up to nBytes, as its own rules have it.
    static uint64_t ExtRoom(uint64_t nBytes) {
        return LargestFileIn({EXT4, 4096, ExtExtents}, nBytes);
    }
    // A quota with a hard block limit of nHardKib, nUsedKib of it used.
    static LinuxDiskQuota Hard(uint64_t nHardKib, uint64_t nUsedKib = 0) {
        LinuxDiskQuota quota = {};
        quota.d_blk_hardlimit = nHardKib * 2;
        quota.d_bcount = nUsedKib * 2;
        return quota;
    }
    void ScriptExt(unsigned long nType = EXT4, mode_t nMode = S_IFDIR | 0755, gid_t nGid = 100) {
        m_calls = CFakePosixCalls();
        ScriptDirectory("/srv", Figures(2 * FS_BLOCKS, FS_BLOCKS), nType, makedev(8, 17));
        m_calls.m_mapStat["/srv"].nMode = nMode;
        m_calls.m_mapStat["/srv"].nGid = nGid;
        m_calls.m_mapInodeFlags["/srv"] = 0x80000;
    }
    QuotaAnswer& Quotas() { return m_calls.m_mapDirectoryQuotas["/srv"]; }
};

TEST_F(QuotaSeamTest, EnforcedUserAndGroupQuotasBoundTheRoom) {
    const uint64_t KIB = 1024;
    struct Row {
        const char* pszWhy;
        std::optional<LinuxDiskQuota> user, group;
        uint16_t nEnforced;
        int nStateErrno;
        uint64_t nFreeBytes;
    };
    const uint16_t BOTH = LINUX_FS_QUOTA_UDQ_ENFD | LINUX_FS_QUOTA_GDQ_ENFD;
    const Row arrRows[] = {
        {"a user hard limit of 20,000 KiB", Hard(20000), std::nullopt, BOTH, 0,
         ExtRoom(20000 * KIB)},
        {"a group hard limit of 20,000 KiB", std::nullopt, Hard(20000), BOTH, 0,
         ExtRoom(20000 * KIB)},
        {"the smaller of the two", Hard(30000, 5000), Hard(20000, 1000), BOTH, 0,
         ExtRoom(19000 * KIB)},
        {"limits kept but only counted, not enforced", Hard(20000), Hard(20000), 0, 0, FS_ROOM},
        {"only the group's enforced", Hard(20000), Hard(30000), LINUX_FS_QUOTA_GDQ_ENFD, 0,
         ExtRoom(30000 * KIB)},
        {"a quota left above the file system's room", Hard(100000000), std::nullopt, BOTH, 0,
         FS_ROOM},
        {"quotas on, no limit for the caller", LinuxDiskQuota{}, LinuxDiskQuota{}, BOTH, 0,
         FS_ROOM},
        {"the state does not read", Hard(20000), std::nullopt, BOTH, EPERM, FS_ROOM},
    };
    for (const Row& r : arrRows) {
        ScriptExt();
        Quotas().user = r.user;
        Quotas().group = r.group;
        Quotas().nEnforced = r.nEnforced;
        Quotas().nStateErrno = r.nStateErrno;
        EXPECT_EQ(FreeBytesOf("/srv"), r.nFreeBytes) << r.pszWhy;
    }
}

// The group is the one a new file gets: a setgid directory's own, else the
// caller's; a quota the caller may not read (EPERM) bounds nothing.
TEST_F(QuotaSeamTest, TheGroupIsTheOneANewFileGets) {
    const struct {
        const char* pszWhy;
        mode_t nMode;
        unsigned int nQuotaGid;  // whose group quota is set
        bool bBound;
    } arrCases[] = {
        {"a setgid directory of group 500", S_IFDIR | S_ISGID | 02775, 500, true},
        {"a setgid directory, the caller's group limited", S_IFDIR | S_ISGID | 02775, 100, false},
        {"a directory of group 500 that is not setgid", S_IFDIR | 0775, 500, false},
        {"the caller's group", S_IFDIR | 0775, 100, true},
    };
    for (const auto& c : arrCases) {
        ScriptExt(EXT4, c.nMode, 500);
        Quotas().group = Hard(20000);
        Quotas().nGid = c.nQuotaGid;
        EXPECT_EQ(FreeBytesOf("/srv"), c.bBound ? ExtRoom(20000 * 1024) : FS_ROOM) << c.pszWhy;
    }
    // The user quota is the caller's effective uid's.
    ScriptExt();
    Quotas().user = Hard(20000);
    Quotas().nUid = 1001;
    EXPECT_EQ(FreeBytesOf("/srv"), FS_ROOM);
    m_calls.m_nUid = 1001;
    EXPECT_EQ(FreeBytesOf("/srv"), ExtRoom(20000 * 1024));
}

// A soft limit passed with its grace over leaves nothing, as the time of
// day says; the same limits on XFS and f2fs, none read on tmpfs.
TEST_F(QuotaSeamTest, GraceIsJudgedByTheTimeOfDayOnEachFileSystemWithQuotas) {
    LinuxDiskQuota soft = Hard(40000, 21000);
    soft.d_blk_softlimit = 20000 * 2;
    soft.d_btimer = 1800000000;
    for (int64_t nTime : {1799999999, 1800000000}) {
        ScriptExt();
        Quotas().user = soft;
        m_calls.m_nTime = nTime;
        EXPECT_EQ(FreeBytesOf("/srv"), nTime < soft.d_btimer ? ExtRoom(19000 * 1024) : 0u) << nTime;
    }
    for (unsigned long nType : {LINUX_XFS_SUPER_MAGIC, LINUX_F2FS_SUPER_MAGIC}) {
        ScriptExt(nType);
        Quotas().user = Hard(20000);
        EXPECT_EQ(FreeBytesOf("/srv"), LargestFileIn({nType, 4096, ExtExtents}, 20000 * 1024))
            << nType;
    }
    // tmpfs: no quota is asked (the strict fake would fail on it).
    ScriptExt(TMPFS);
    EXPECT_EQ(FreeBytesOf("/srv"), FS_BLOCKS * 4096);
}

// quotactl_fd answers ENOSYS where no quota is on, and on a kernel before
// 5.14, which does not have it: there quotactl is asked on the block device.
TEST_F(QuotaSeamTest, AKernelBeforeQuotactlFdIsAskedOnTheBlockDevice) {
    const struct {
        const char* pszRelease;
        bool bOld;
    } arrCases[] = {
        {"6.12.74+deb13-amd64", false},
        {"5.14.0-427.el9.x86_64", false},
        {"10.0.1", false},
        {"5.13.19", true},
        {"5.10.0-28-amd64", true},
        {"4.19.0-26-amd64", true},
        {"5", true},
        {"", true},
    };
    for (const auto& c : arrCases) {
        ScriptExt();
        m_calls.m_bQuotactlFd = !c.bOld;
        m_calls.m_strRelease = c.pszRelease;
        Quotas().nErrno = ENOSYS;
        m_calls.m_mapDeviceQuotas["/dev/block/8:17"].user = Hard(20000);
        EXPECT_EQ(FreeBytesOf("/srv"), c.bOld ? ExtRoom(20000 * 1024) : FS_ROOM) << c.pszRelease;
    }
    // An old kernel built without quotas at all.
    ScriptExt();
    m_calls.m_bQuotactlFd = m_calls.m_bQuotactl = false;
    m_calls.m_strRelease = "4.19.0";
    EXPECT_EQ(FreeBytesOf("/srv"), FS_ROOM);
}

TEST_F(QuotaSeamTest, WhatCannotBeReadLeavesTheFileSystemsRoom) {
    const struct {
        const char* pszWhy;
        int nErrno;       // every quota question fails with it
        int nOpenErrno;   // the directory does not open
        bool bUserKnown;  // the user's quota answers
    } arrCases[] = {
        {"quotas off (ESRCH)", 0, 0, false},
        {"no quota on (ENOSYS)", ENOSYS, 0, true},
        {"refused", EPERM, 0, true},
        {"the directory does not open", 0, EACCES, true},
    };
    for (const auto& c : arrCases) {
        ScriptExt();
        Quotas().nErrno = c.nErrno;
        if (c.bUserKnown) Quotas().user = Hard(20000);
        if (c.nOpenErrno != 0) m_calls.m_mapOpenErrors["/srv"] = c.nOpenErrno;
        uint64_t nExpected = FS_ROOM;
        if (c.nOpenErrno != 0) {
            // Without its flags the directory may map by either rule.
            nExpected = LargestFileIn({EXT4, 4096, ExtEither}, FS_BLOCKS * 4096);
            m_calls.m_mapMountIds["/srv"] = 0;
            m_calls.m_mapFiles["/proc/self/mountinfo"] = "";
        }
        EXPECT_EQ(FreeBytesOf("/srv"), nExpected) << c.pszWhy;
    }
}

// On btrfs the room is none in a read-only subvolume or snapshot, none where
// the metadata space can take no new file, and at most what the subvolume's
// level-0 quota group leaves as sysfs shows it, less what a write reserves
// there beyond its data. Where any of it cannot be read, the file system's
// room stands.
class BtrfsSeamTest : public PosixSeamTest {
protected:
    const std::string m_strFolder = "/sys/fs/btrfs/01234567-89ab-cdef-0011-2233445566ff/";
    const std::string m_strGroup = m_strFolder + "qgroups/0_256/";
    const std::string m_strAllocation = m_strFolder + "allocation/";
    static constexpr uint64_t FS_ROOM = 1000 * 4096;

    void ScriptBtrfs(int nSubvolResult = 1, uint64_t nSubvolFlags = 0) {
        m_calls = CFakePosixCalls();
        ScriptDirectory("/srv", Figures(5000, 1000), BTRFS);
        m_calls.m_mapBtrfs["/srv"] = {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x00, 0x11,
                                       0x22, 0x33, 0x44, 0x55, 0x66, 0xff},
                                      256,
                                      nSubvolResult,
                                      nSubvolFlags};
        // Metadata chunks with room for many new files.
        ScriptMetadata(256 << 20, 16 << 20);
        // Quotas off: no folder for the group.
        m_calls.m_mapFiles[m_strGroup + "limit_flags"] = std::nullopt;
    }
    void ScriptMetadata(uint64_t nTotal, uint64_t nUsed, uint64_t nGlobalReserve = 0,
                        uint64_t nReadOnly = 0) {
        const std::pair<const char*, uint64_t> arrFigures[] = {
            {"metadata/total_bytes", nTotal},    {"metadata/bytes_used", nUsed},
            {"metadata/bytes_reserved", 0},      {"metadata/bytes_readonly", nReadOnly},
            {"global_rsv_size", nGlobalReserve},
        };
        for (const auto& [pszName, nValue] : arrFigures) {
            m_calls.m_mapFiles[m_strAllocation + pszName] = std::to_string(nValue) + "\n";
        }
    }
    void ScriptGroup(const char* pszFlags, const char* pszReserved, uint64_t nMax = 2 * MB,
                     uint64_t nReferenced = MB / 2) {
        auto Figure = [&](const char* pszName, const char* pszText) {
            m_calls.m_mapFiles[m_strGroup + pszName] =
                pszText ? std::optional<std::string>(pszText) : std::nullopt;
        };
        std::string strMax = std::to_string(nMax) + "\n";
        std::string strReferenced = std::to_string(nReferenced) + "\n";
        Figure("limit_flags", pszFlags);
        Figure("max_referenced", strMax.c_str());
        Figure("referenced", strReferenced.c_str());
        Figure("max_exclusive", "0\n");
        Figure("exclusive", "0\n");
        Figure("rsv_data", pszReserved);
        Figure("rsv_meta_pertrans", "0\n");
        Figure("rsv_meta_prealloc", "0\n");
    }
};

TEST_F(BtrfsSeamTest, QuotaGroupAndReadOnlySubvolumesBoundTheRoom) {
    // 1.5 MB left by the group, less a 16 KiB node for the write's one
    // extent, in whole 4 KiB sectors.
    const uint64_t GROUP_ROOM = (3 * MB / 2 - 16384) / 4096 * 4096;
    struct Row {
        const char* pszWhy;
        int nSubvolResult;
        uint64_t nSubvolFlags;
        const char* pszFlags;     // limit_flags as sysfs writes it; null: no such file
        const char* pszReserved;  // rsv_data as sysfs writes it; null: no such file
        uint64_t nFreeBytes;
    };
    const Row arrRows[] = {
        {"referenced bound", 1, 0, "1\n", "0\n", GROUP_ROOM},
        {"referenced bound, top-level subvolume", 0, 0, "1\n", "0\n", GROUP_ROOM},
        {"reservations count", 1, 0, "1\n", "8192\n", GROUP_ROOM - 8192},
        {"no bound", 1, 0, "0\n", "0\n", FS_ROOM},
        {"a read-only subvolume or snapshot", 1, 1, "0\n", "0\n", 0},
        {"read-only, top level", 0, 1, "1\n", "0\n", 0},
        {"other subvolume flags (a snapshot being deleted)", 1, uint64_t{1} << 48, "0\n", "0\n",
         FS_ROOM},
        {"the subvolume ioctl fails", -1, 0, "1\n", "0\n", FS_ROOM},
        {"a figure that does not read", 1, 0, "1\n", "-1\n", FS_ROOM},
        {"a figure missing", 1, 0, "1\n", nullptr, FS_ROOM},
        {"quotas off: no folder", 1, 0, nullptr, nullptr, FS_ROOM},
    };
    for (const Row& r : arrRows) {
        ScriptBtrfs(r.nSubvolResult, r.nSubvolFlags);
        ScriptGroup(r.pszFlags, r.pszReserved);
        EXPECT_EQ(FreeBytesOf("/srv"), r.nFreeBytes) << r.pszWhy;
    }
}

// A write reserves its data in whole sectors and a node for each extent of up
// to 128 MiB: a group that leaves 20,000,000 bytes and 16 KiB takes a file of
// 19,996,672 bytes, no more (measured).
TEST_F(BtrfsSeamTest, QuotaGroupRoomIsWhatAWriteReservesThere) {
    ScriptBtrfs();
    m_calls.m_mapStatvfs["/srv"] = Figures(1 << 20, 1 << 19);
    ScriptGroup("1\n", "0\n", 20000000 + 16384 + 4096, 4096);
    EXPECT_EQ(FreeBytesOf("/srv"), 19996672u);
}

// Where the metadata chunks cannot take a new file and no chunk can be made
// for it, no file can be written, whatever the data chunks hold.
TEST_F(BtrfsSeamTest, FullMetadataWithoutRoomForAChunkIsNoRoom) {
    // What a new file reserves with 16 KiB nodes: 6 items, 8 levels, twice,
    // three times over.
    const uint64_t RESERVE = 4718592;
    const uint64_t TOTAL = 121110528, USED = 111362048, GLOBAL = 5767168, READ_ONLY = 65536;
    // Where no file could be made (measured): 3,915,776 bytes free in the
    // chunks once the global reserve is kept, nothing pinned or promised
    // beyond it, and no device space outside the chunks.
    const uint64_t FREE = TOTAL - USED - GLOBAL - READ_ONLY;
    const uint64_t DEVICE = 268435456;
    const struct {
        const char* pszWhy;
        uint64_t nGlobalReserve;
        std::vector<std::optional<BtrfsDevice>> vecDevices;
        uint64_t nFreeBytes;
    } arrCases[] = {
        {"full chunks, no room for another (measured)",
         GLOBAL,
         {BtrfsDevice{DEVICE, DEVICE - (1 << 20)}},
         0},
        {"room in the chunks",
         GLOBAL - (RESERVE - FREE),
         {BtrfsDevice{DEVICE, DEVICE - (1 << 20)}},
         FS_ROOM},
        {"a byte short in the chunks",
         GLOBAL - (RESERVE - FREE) + 1,
         {BtrfsDevice{DEVICE, DEVICE - (1 << 20)}},
         0},
        {"full chunks, room for a mirrored chunk",
         GLOBAL,
         {BtrfsDevice{DEVICE, DEVICE - (1 << 20) - 2 * RESERVE}},
         FS_ROOM},
        {"full chunks, a byte short of it",
         GLOBAL,
         {BtrfsDevice{DEVICE, DEVICE - (1 << 20) - 2 * RESERVE + 1}},
         0},
        {"room on a third device, past a removed one",
         GLOBAL,
         {BtrfsDevice{DEVICE, DEVICE - (1 << 20)}, std::nullopt, BtrfsDevice{1 << 30, 0}},
         FS_ROOM},
    };
    for (const auto& c : arrCases) {
        ScriptBtrfs();
        ScriptMetadata(TOTAL, USED, c.nGlobalReserve, READ_ONLY);
        m_calls.m_mapBtrfs["/srv"].vecDevices = c.vecDevices;
        EXPECT_EQ(FreeBytesOf("/srv"), c.nFreeBytes) << c.pszWhy;
    }
    // Figures that do not read leave the file system's room.
    ScriptBtrfs();
    ScriptMetadata(TOTAL, USED, GLOBAL, READ_ONLY);
    m_calls.m_mapBtrfs["/srv"].vecDevices = {BtrfsDevice{DEVICE, DEVICE - (1 << 20)}};
    m_calls.m_mapFiles[m_strAllocation + "global_rsv_size"] = std::nullopt;
    EXPECT_EQ(FreeBytesOf("/srv"), FS_ROOM);
}

// What is written to an overlay lands in its upper directory: the room is the
// upper store's, none where that is read-only, bounded by its own rules;
// where the upper cannot be reached as itself, the overlay's figures stand.
TEST_F(PosixSeamTest, OverlayRoomIsItsUpperStores) {
    const char TABLE[] =
        "51 21 0:51 / /ov rw - overlay overlay rw,lowerdir=/l,upperdir=/up/u,workdir=/up/w\n"
        "52 21 0:52 / /ov-ro ro - overlay overlay ro,lowerdir=/l1:/l2\n";
    struct Row {
        const char* pszWhy;
        const char* pszDir;
        std::optional<struct statvfs> stUpper;  // nullopt: the upper is not there
        unsigned long nUpperType;
        uint64_t nFreeBytes;
    };
    const Row arrRows[] = {
        {"the upper's room", "/ov", Figures(2048, 300), TMPFS, 300 * 4096},
        {"a read-only upper", "/ov", Figures(2048, 300, ST_RDONLY), TMPFS, 0},
        {"an upper covered by another file system", "/ov", Figures(4096, 300), TMPFS, 20 * 4096},
        {"an upper out of reach", "/ov", std::nullopt, TMPFS, 20 * 4096},
        {"an overlay without an upper", "/ov-ro", std::nullopt, TMPFS, 20 * 4096},
    };
    for (const Row& r : arrRows) {
        m_calls = CFakePosixCalls();
        ScriptDirectory(r.pszDir, Figures(2048, 20), OVERLAY);
        m_calls.m_mapMountIds["/ov"] = 51;
        m_calls.m_mapMountIds["/ov-ro"] = 52;
        m_calls.m_mapFiles["/proc/self/mountinfo"] = TABLE;
        if (r.stUpper) {
            ScriptDirectory("/up/u", *r.stUpper, r.nUpperType, 0x99);
        } else {
            m_calls.m_mapErrors["/up/u"] = ENOENT;
        }
        EXPECT_EQ(FreeBytesOf(r.pszDir), r.nFreeBytes) << r.pszWhy;
    }
}

const char CAPTION[] = "Caption";
const char TEXT[] = "The text of a box";
const char MESSAGE[] = "Caption\nThe text of a box\n";

TEST_F(PosixSeamTest, MessageBoxWritesCaptionAndTextInOneWrite) {
    ScriptWrites({});
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_EQ(m_calls.m_write->strTaken, MESSAGE);
    EXPECT_EQ(m_calls.m_write->nCalls, 1);
}

// Past the pipe's atomic size a message goes out in atomic pieces, so that no
// single write can wait on a reader.
TEST_F(PosixSeamTest, MessageBoxLongerThanAPipeBufferGoesOutWholeInAtomicPieces) {
    ScriptWrites({});
    std::string strText(10000, 't');
    m_system.ShowMessageBox(CAPTION, strText.c_str());
    std::string strMessage = std::string(CAPTION) + "\n" + strText + "\n";
    EXPECT_EQ(m_calls.m_write->strTaken, strMessage);
    EXPECT_EQ(m_calls.m_write->nCalls,
              static_cast<int>((strMessage.size() + PIPE_BUF - 1) / PIPE_BUF));
}

TEST_F(PosixSeamTest, MessageBoxContinuesShortInterruptedAndWouldBlockWrites) {
    ScriptWrites({{EINTR, 0}, {0, 5}, {EAGAIN, 0}, {0, 1}, {EINTR, 0}, {EAGAIN, 0}, {0, 20}});
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_EQ(m_calls.m_write->strTaken, MESSAGE);
}

TEST_F(PosixSeamTest, MessageBoxGivesUpOnAWriteError) {
    ScriptWrites({{0, 4}, {EBADF, 0}});
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_EQ(m_calls.m_write->strTaken, "Capt");
    EXPECT_EQ(m_calls.m_write->nCalls, 2);
}

// A write into a pipe without a reader raises SIGPIPE, and one past the file
// size limit SIGXFSZ; the default action of either would end this test binary.
// Only those two are held over the writes, and the mask is restored after.
class SignalOfFailedWriteTest : public PosixSeamTest,
                                public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(SignalOfFailedWriteTest, MessageBoxSurvivesItAndLeavesNothingBehind) {
    int nErrno = GetParam().first;
    int nSignal = GetParam().second;
    ScriptWrites({{nErrno, 0}});
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_EQ(m_calls.m_write->nCalls, 1);
    // The raised signal is taken back without waiting for one that never
    // comes: a box must not hold up the answer.
    ASSERT_FALSE(m_calls.m_vecSigWaitTimeouts.empty());
    for (const struct timespec& ts : m_calls.m_vecSigWaitTimeouts) {
        EXPECT_EQ(ts.tv_sec, 0);
        EXPECT_EQ(ts.tv_nsec, 0);
    }
    EXPECT_TRUE(sigismember(&m_calls.m_write->setMaskDuringWrites, SIGPIPE));
    EXPECT_TRUE(sigismember(&m_calls.m_write->setMaskDuringWrites, SIGXFSZ));
    EXPECT_FALSE(sigismember(&m_calls.m_write->setMaskDuringWrites, SIGTERM));
    EXPECT_FALSE(sigismember(&m_calls.m_write->setMaskDuringWrites, SIGINT));
    sigset_t setPending;
    sigpending(&setPending);
    EXPECT_FALSE(sigismember(&setPending, nSignal)) << "the raised signal is left pending";
    sigset_t setMask;
    sigprocmask(SIG_BLOCK, nullptr, &setMask);
    EXPECT_FALSE(sigismember(&setMask, nSignal)) << "the signal mask is not restored";
}

INSTANTIATE_TEST_SUITE_P(, SignalOfFailedWriteTest,
                         ::testing::Values(std::make_pair(EPIPE, SIGPIPE),
                                           std::make_pair(EFBIG, SIGXFSZ)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& rInfo) {
                             return rInfo.param.second == SIGPIPE ? "BrokenPipe" : "FileSizeLimit";
                         });

TEST_F(PosixSeamTest, MessageBoxKeepsASigpipeThatWasAlreadyPending) {
    sigset_t setPipe, setOld;
    sigemptyset(&setPipe);
    sigaddset(&setPipe, SIGPIPE);
    sigprocmask(SIG_BLOCK, &setPipe, &setOld);
    raise(SIGPIPE);
    ScriptWrites({{EPIPE, 0}});
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_TRUE(IsSigpipePending());
    // Take the signal back before the mask is restored.
    const struct timespec tsNoWait = {0, 0};
    EXPECT_EQ(sigtimedwait(&setPipe, nullptr, &tsNoWait), SIGPIPE);
    sigprocmask(SIG_SETMASK, &setOld, nullptr);
}

}  // namespace
