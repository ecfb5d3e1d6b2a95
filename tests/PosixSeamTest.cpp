// The POSIX answer with its calls to the system answered by the test: it is
// handed a table of scripted calls. statvfs, stat, write and poll that no test
// has scripted go on to the real functions; statfs answers "not btrfs"; the
// mount and quota group calls answer only what a test scripted and fail the
// test on anything else.
#include <errno.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "win32/Win32.h"
#include "win32/posix/PosixSystem.h"

namespace {

// statvfs: a number of EINTR answers first (-1: every time), then either the
// real answer or a scripted one.
struct StatvfsScript {
    bool bActive = false;
    int nInterruptions = 0;
    bool bAnswerScripted = false;
    struct statvfs stAnswer = {};
    std::map<std::string, struct statvfs> mapAnswers;  // by path, before stAnswer
    int nCalls = 0;
};
StatvfsScript g_statvfs;

// stat: where a path is scripted, a directory on the given device; an
// unscripted path fails with ENOENT. Inactive, the real stat answers.
struct StatScript {
    bool bActive = false;
    std::map<std::string, dev_t> mapDevices;
};
StatScript g_stat;

// write to standard error: each step either fails with an errno value or takes
// at most a number of bytes; past the steps every write is taken whole. What
// is taken is kept in strTaken, nothing reaches the real standard error.
struct WriteStep {
    int nErrno;
    size_t cbTake;
};
struct WriteScript {
    bool bActive = false;
    std::deque<WriteStep> queSteps;
    std::string strTaken;
    int nCalls = 0;
    sigset_t setMaskDuringWrites;  // the signal mask at the latest write
};
WriteScript g_write;

int ScriptedStatvfs(const char* pszPath, struct statvfs* pStat) {
    if (!g_statvfs.bActive) return statvfs(pszPath, pStat);
    // A caller that never stops retrying fails here instead of hanging.
    if (++g_statvfs.nCalls > 100000) {
        errno = EIO;
        return -1;
    }
    if (g_statvfs.nInterruptions != 0) {
        if (g_statvfs.nInterruptions > 0) --g_statvfs.nInterruptions;
        errno = EINTR;
        return -1;
    }
    auto it = g_statvfs.mapAnswers.find(pszPath);
    if (it != g_statvfs.mapAnswers.end()) {
        *pStat = it->second;
        return 0;
    }
    if (!g_statvfs.bAnswerScripted) return statvfs(pszPath, pStat);
    *pStat = g_statvfs.stAnswer;
    return 0;
}

ssize_t ScriptedWrite(int fd, const void* pBuffer, size_t cb) {
    if (!g_write.bActive || fd != STDERR_FILENO) return write(fd, pBuffer, cb);
    ++g_write.nCalls;
    sigprocmask(SIG_BLOCK, nullptr, &g_write.setMaskDuringWrites);
    size_t cbTake = cb;
    if (!g_write.queSteps.empty()) {
        WriteStep step = g_write.queSteps.front();
        g_write.queSteps.pop_front();
        if (step.nErrno != 0) {
            // As the kernel does for a pipe without a reader, and for a file
            // at the size limit of the process.
            if (step.nErrno == EPIPE) raise(SIGPIPE);
            if (step.nErrno == EFBIG) raise(SIGXFSZ);
            errno = step.nErrno;
            return -1;
        }
        if (step.cbTake < cbTake) cbTake = step.cbTake;
    }
    g_write.strTaken.append(static_cast<const char*>(pBuffer), cbTake);
    return static_cast<ssize_t>(cbTake);
}

// poll of standard error reports room at once; a pause (no descriptor) is
// a real one.
int ScriptedPoll(struct pollfd* pPollFds, nfds_t nFds, int nTimeoutMs) {
    if (!g_write.bActive || nFds == 0) return poll(pPollFds, nFds, nTimeoutMs);
    pPollFds[0].revents = POLLOUT;
    return 1;
}

int ScriptedStat(const char* pszPath, struct stat* pStat) {
    if (!g_stat.bActive) return stat(pszPath, pStat);
    auto it = g_stat.mapDevices.find(pszPath);
    if (it == g_stat.mapDevices.end()) {
        errno = ENOENT;
        return -1;
    }
    *pStat = {};
    pStat->st_mode = S_IFDIR | 0755;
    pStat->st_dev = it->second;
    return 0;
}

// What the store of a directory is made of: statx's mount id by path, the
// files read (the mount table, sysfs; nullopt: ENOENT), statfs's type and the
// btrfs ioctls by path. Unscripted paths fail the test.
struct BtrfsAnswer {
    uint8_t abFsid[16];
    uint64_t nTreeId;
    int nSubvolResult;  // what the subvolume ioctl returns: 0 or 1, or -1
};
struct StoreScript {
    std::map<std::string, uint64_t> mapMountIds;
    std::map<std::string, std::optional<std::string>> mapFiles;
    std::map<std::string, unsigned long> mapTypes;
    std::map<std::string, BtrfsAnswer> mapBtrfs;
    int nStatxCalls = 0;
};
StoreScript g_store;

int ScriptedStatfs(const char* pszPath, struct statfs* pStat) {
    *pStat = {};
    auto it = g_store.mapTypes.find(pszPath);
    pStat->f_type = it == g_store.mapTypes.end() ? 0xEF53 : it->second;
    return 0;
}

int ScriptedStatx(const char* pszPath, unsigned int nMask, LinuxStatx* pStatx) {
    ++g_store.nStatxCalls;
    EXPECT_EQ(nMask, LINUX_STATX_MNT_ID);
    auto it = g_store.mapMountIds.find(pszPath);
    if (it == g_store.mapMountIds.end()) {
        errno = ENOENT;
        return -1;
    }
    memset(pStatx, 0, sizeof *pStatx);
    pStatx->stx_mask = LINUX_STATX_MNT_ID;
    pStatx->stx_mnt_id = it->second;
    return 0;
}

ssize_t ScriptedReadFile(const char* pszPath, char* pBuffer, size_t cb) {
    auto it = g_store.mapFiles.find(pszPath);
    if (it == g_store.mapFiles.end()) ADD_FAILURE() << "unscripted file read: " << pszPath;
    if (it == g_store.mapFiles.end() || !it->second) {
        errno = ENOENT;
        return -1;
    }
    size_t cbCopy = std::min(cb, it->second->size());
    memcpy(pBuffer, it->second->data(), cbCopy);
    return static_cast<ssize_t>(cbCopy);
}

int ScriptedIoctlDirectory(const char* pszPath, unsigned long nRequest, void* pArg) {
    auto it = g_store.mapBtrfs.find(pszPath);
    if (it == g_store.mapBtrfs.end()) {
        ADD_FAILURE() << "unscripted ioctl on " << pszPath;
        errno = ENOTTY;
        return -1;
    }
    if (nRequest == LINUX_BTRFS_IOC_FS_INFO) {
        memcpy(static_cast<LinuxBtrfsFsInfo*>(pArg)->fsid, it->second.abFsid, 16);
        return 0;
    }
    if (nRequest == LINUX_BTRFS_IOC_GET_SUBVOL_INFO) {
        if (it->second.nSubvolResult == -1) {
            errno = EPERM;
            return -1;
        }
        static_cast<LinuxBtrfsSubvolInfo*>(pArg)->treeid = it->second.nTreeId;
        return it->second.nSubvolResult;
    }
    ADD_FAILURE() << "unexpected ioctl " << nRequest;
    errno = ENOTTY;
    return -1;
}

const CPosixCalls SCRIPTED_CALLS = {ScriptedStatvfs, ScriptedStat,     ScriptedWrite,
                                    ScriptedPoll,    ScriptedStatfs,   ScriptedStatx,
                                    ScriptedReadFile, ScriptedIoctlDirectory};

const uint64_t MAX64 = UINT64_MAX;

class PosixSeamTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_statvfs = StatvfsScript();
        g_stat = StatScript();
        g_write = WriteScript();
        g_store = StoreScript();
    }
    void TearDown() override {
        g_statvfs = StatvfsScript();
        g_stat = StatScript();
        g_write.bActive = false;
        g_store = StoreScript();
    }
    CPosixSystem m_system{SCRIPTED_CALLS};
    static void ScriptBlocks(uint64_t nFragment, uint64_t nBlocks) {
        g_statvfs.bActive = true;
        g_statvfs.bAnswerScripted = true;
        g_statvfs.stAnswer.f_bsize = nFragment;
        g_statvfs.stAnswer.f_frsize = nFragment;
        g_statvfs.stAnswer.f_blocks = nBlocks;
        g_statvfs.stAnswer.f_bfree = nBlocks;
        g_statvfs.stAnswer.f_bavail = nBlocks;
    }
    static void ScriptWrites(std::initializer_list<WriteStep> listSteps) {
        g_write.bActive = true;
        g_write.queSteps.assign(listSteps);
    }
    static bool IsSigpipePending() {
        sigset_t setPending;
        sigpending(&setPending);
        return sigismember(&setPending, SIGPIPE) == 1;
    }
};

TEST_F(PosixSeamTest, StatvfsInterruptedEveryTimeFailsAfterBoundedRetries) {
    g_statvfs.bActive = true;
    g_statvfs.nInterruptions = -1;
    uint64_t nFreeBytes = 1;
    EXPECT_EQ(m_system.GetFreeBytes("c:\\", nFreeBytes), static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_EQ(nFreeBytes, 0u);
    EXPECT_GT(g_statvfs.nCalls, 1);
    EXPECT_LE(g_statvfs.nCalls, 1000);
}

TEST_F(PosixSeamTest, StatvfsInterruptedAFewTimesIsAskedAgain) {
    g_statvfs.bActive = true;
    g_statvfs.nInterruptions = 3;
    uint64_t nFreeBytes = 0;
    EXPECT_EQ(m_system.GetFreeBytes("c:\\", nFreeBytes), 0u);
    EXPECT_EQ(g_statvfs.nCalls, 4);
}

struct BlockCase {
    uint64_t nFragment;
    uint64_t nBlocks;
    uint64_t nBytes;
};

TEST_F(PosixSeamTest, ByteCountsHoldAtTheTopInsteadOfWrapping) {
    const BlockCase arrCases[] = {
        {4096, (uint64_t{1} << 52) - 1, MAX64 - 4095},
        {4096, uint64_t{1} << 52, MAX64},        // 2^64 would wrap to 0
        {4096, (uint64_t{1} << 52) + 1, MAX64},  // would wrap to 4096
        {1, MAX64, MAX64},
        {65536, MAX64, MAX64},
    };
    for (const BlockCase& c : arrCases) {
        ScriptBlocks(c.nFragment, c.nBlocks);
        uint64_t nFreeBytes = 0;
        ASSERT_EQ(m_system.GetFreeBytes("c:\\", nFreeBytes), 0u);
        EXPECT_EQ(nFreeBytes, c.nBytes) << c.nFragment << " x " << c.nBlocks;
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
        ScriptBlocks(4096, 5000);
        g_statvfs.stAnswer.f_bsize = 65536;
        g_statvfs.stAnswer.f_bfree = c.nFree;
        g_statvfs.stAnswer.f_bavail = c.nAvailable;
        g_statvfs.stAnswer.f_flag = c.ulFlags;
        g_statvfs.stAnswer.f_files = c.nFiles;
        g_statvfs.stAnswer.f_ffree = c.nFilesFree;
        g_statvfs.stAnswer.f_favail = c.nFilesFree;
        uint64_t nFreeBytes = 1;
        EXPECT_EQ(m_system.GetFreeBytes("c:\\", nFreeBytes), 0u) << c.pszWhat;
        EXPECT_EQ(nFreeBytes, c.nFreeBytes) << c.pszWhat;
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

// Statvfs figures: free counts that differ from one directory to the next
// (as any write beside the check makes them), totals that say which stores
// can be told apart by totals alone.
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
    g_stat.bActive = true;
    g_statvfs.bActive = true;
    for (const auto& [strPath, dir] : mapDirectories) {
        g_stat.mapDevices[strPath] = dir.nDevice;
        g_statvfs.mapAnswers[strPath] = dir.stFigures;
        if (dir.nMountId != 0) g_store.mapMountIds[strPath] = dir.nMountId;
    }
    g_store.mapFiles["/proc/self/mountinfo"] = MOUNT_TABLE;
    for (const auto& c : arrCases) {
        EXPECT_EQ(m_system.IsSameVolume(c.pszDir1, c.pszDir2), c.nSame) << c.pszWhy;
        EXPECT_EQ(m_system.IsSameVolume(c.pszDir2, c.pszDir1), c.nSame) << c.pszWhy << ", reversed";
    }

    // The upper directory's path covered by another file system (its totals
    // are not the overlay's): the overlay is known by its totals alone.
    g_statvfs.mapAnswers["/upperfs/a,b=c d/u"] = Figures(4096, 11);
    EXPECT_EQ(m_system.IsSameVolume("/ov/w", "/other-tmpfs"), 1);
    EXPECT_EQ(m_system.IsSameVolume("/ov/w", "/data/x"), 0);

    // No mount table: one store.
    g_store.mapFiles["/proc/self/mountinfo"] = std::nullopt;
    EXPECT_EQ(m_system.IsSameVolume("/data/x", "/twin"), 1);
}

// On btrfs the room is at most what the subvolume's level-0 quota group
// leaves, as sysfs shows it, less the reservations of writes not yet
// committed. Where any of it cannot be read, the file system's room stands.
TEST_F(PosixSeamTest, BtrfsQuotaGroupBoundsTheRoom) {
    const std::string strGroup =
        "/sys/fs/btrfs/01234567-89ab-cdef-0011-2233445566ff/qgroups/0_256/";
    const uint64_t FS_ROOM = 1000 * 4096;
    const uint64_t MB = 1000000;
    struct Figures {
        const char* pszFlags;
        uint64_t nMaxReferenced, nReferenced, nMaxExclusive, nExclusive, nData, nPerTrans,
            nPrealloc;
    };
    const struct {
        const char* pszWhy;
        Figures figures;
        int nSubvolResult;
        uint64_t nFreeBytes;
    } arrCases[] = {
        {"no limit", {"0", 0, 3 * MB, 0, 3 * MB}, 1, FS_ROOM},
        {"referenced bound", {"1", 2 * MB, MB / 2, 0, MB}, 1, 3 * MB / 2},
        {"referenced bound, top-level subvolume", {"1", 2 * MB, MB / 2, 0, MB}, 0, 3 * MB / 2},
        {"exclusive bound", {"2", 0, 3 * MB, 2 * MB, MB / 4}, 1, 7 * MB / 4},
        {"both, referenced the smaller", {"3", 2 * MB, MB, 3 * MB, MB}, 1, MB},
        {"both, exclusive the smaller", {"3", 3 * MB, MB, 2 * MB, MB}, 1, MB},
        {"reservations count", {"1", 2 * MB, MB / 2, 0, 0, 1000, 2000, 3000}, 1,
         3 * MB / 2 - 6000},
        {"reservations past the limit", {"1", 2 * MB, MB, 0, 0, MB, MB, 0}, 1, 0},
        {"over the limit already", {"1", MB, 2 * MB, 0, 0}, 1, 0},
        {"a bound of 0", {"1", 0, 0, 0, 0}, 1, 0},
        {"a bound above the file system's room", {"1", 100 * MB, 0, 0, 0}, 1, FS_ROOM},
        {"other flag bits alone", {"12", MB, 0, MB, 0}, 1, FS_ROOM},
        {"the subvolume ioctl fails", {"1", 2 * MB, MB / 2, 0, 0}, -1, FS_ROOM},
        {"a figure that does not read", {"1", 2 * MB, MB / 2, 0, 0}, 1, FS_ROOM},
        {"a figure missing", {"1", 2 * MB, MB / 2, 0, 0}, 1, FS_ROOM},
    };
    for (const auto& c : arrCases) {
        SetUp();
        ScriptBlocks(4096, 5000);
        g_statvfs.stAnswer.f_bavail = 1000;
        g_store.mapTypes["/srv"] = 0x9123683E;
        g_store.mapBtrfs["/srv"] = {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x00, 0x11, 0x22,
                                     0x33, 0x44, 0x55, 0x66, 0xff},
                                    256,
                                    c.nSubvolResult};
        const Figures& f = c.figures;
        const std::pair<const char*, uint64_t> arrValues[] = {
            {"max_referenced", f.nMaxReferenced}, {"referenced", f.nReferenced},
            {"max_exclusive", f.nMaxExclusive},   {"exclusive", f.nExclusive},
            {"rsv_data", f.nData},                {"rsv_meta_pertrans", f.nPerTrans},
            {"rsv_meta_prealloc", f.nPrealloc},
        };
        g_store.mapFiles[strGroup + "limit_flags"] = std::string(f.pszFlags) + "\n";
        for (const auto& [pszName, nValue] : arrValues) {
            g_store.mapFiles[strGroup + pszName] = std::to_string(nValue) + "\n";
        }
        if (strcmp(c.pszWhy, "a figure that does not read") == 0) {
            g_store.mapFiles[strGroup + "rsv_data"] = "-1\n";
        }
        if (strcmp(c.pszWhy, "a figure missing") == 0) {
            g_store.mapFiles[strGroup + "rsv_meta_prealloc"] = std::nullopt;
        }
        uint64_t nFreeBytes = 1;
        EXPECT_EQ(m_system.GetFreeBytes("c:\\srv", nFreeBytes), 0u) << c.pszWhy;
        EXPECT_EQ(nFreeBytes, c.nFreeBytes) << c.pszWhy;
    }

    // Quotas off: no folder of the group; the file system's room.
    SetUp();
    ScriptBlocks(4096, 1000);
    g_store.mapTypes["/srv"] = 0x9123683E;
    g_store.mapBtrfs["/srv"] = {{}, 256, 1};
    g_store.mapFiles["/sys/fs/btrfs/00000000-0000-0000-0000-000000000000/qgroups/0_256/limit_flags"] =
        std::nullopt;
    uint64_t nFreeBytes = 0;
    EXPECT_EQ(m_system.GetFreeBytes("c:\\srv", nFreeBytes), 0u);
    EXPECT_EQ(nFreeBytes, FS_ROOM);
}

const char CAPTION[] = "Caption";
const char TEXT[] = "The text of a box";
const char MESSAGE[] = "Caption\nThe text of a box\n";

TEST_F(PosixSeamTest, MessageBoxWritesCaptionAndTextInOneWrite) {
    ScriptWrites({});
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_EQ(g_write.strTaken, MESSAGE);
    EXPECT_EQ(g_write.nCalls, 1);
}

// Past the pipe's atomic size a message goes out in atomic pieces, so that no
// single write can wait on a reader.
TEST_F(PosixSeamTest, MessageBoxLongerThanAPipeBufferGoesOutWholeInAtomicPieces) {
    ScriptWrites({});
    std::string strText(10000, 't');
    m_system.ShowMessageBox(CAPTION, strText.c_str());
    std::string strMessage = std::string(CAPTION) + "\n" + strText + "\n";
    EXPECT_EQ(g_write.strTaken, strMessage);
    EXPECT_EQ(g_write.nCalls, static_cast<int>((strMessage.size() + PIPE_BUF - 1) / PIPE_BUF));
}

TEST_F(PosixSeamTest, MessageBoxContinuesShortInterruptedAndWouldBlockWrites) {
    ScriptWrites({{EINTR, 0}, {0, 5}, {EAGAIN, 0}, {0, 1}, {EINTR, 0}, {EAGAIN, 0}, {0, 20}});
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_EQ(g_write.strTaken, MESSAGE);
}

TEST_F(PosixSeamTest, MessageBoxGivesUpOnAWriteError) {
    ScriptWrites({{0, 4}, {EBADF, 0}});
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_EQ(g_write.strTaken, "Capt");
    EXPECT_EQ(g_write.nCalls, 2);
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
    EXPECT_EQ(g_write.nCalls, 1);
    EXPECT_TRUE(sigismember(&g_write.setMaskDuringWrites, SIGPIPE));
    EXPECT_TRUE(sigismember(&g_write.setMaskDuringWrites, SIGXFSZ));
    EXPECT_FALSE(sigismember(&g_write.setMaskDuringWrites, SIGTERM));
    EXPECT_FALSE(sigismember(&g_write.setMaskDuringWrites, SIGINT));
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
