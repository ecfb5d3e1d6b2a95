// The POSIX answer with its calls to the system answered by a scripted fake
// (CFakePosixCalls).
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
#include <vector>

#include "FakePosixCalls.h"
#include "posix/PosixSystem.h"
#include "system/Win32Types.h"

namespace {

const uint64_t MAX64 = UINT64_MAX;

class PosixSeamTest : public ::testing::Test {
protected:
    void SetUp() override { m_calls = CFakePosixCalls(); }
    CFakePosixCalls m_calls;
    CPosixSystem m_system{m_calls};
    void ScriptBlocks(uint64_t nFragment, uint64_t nBlocks) {
        m_calls.m_statvfs.bActive = true;
        m_calls.m_statvfs.bAnswerScripted = true;
        m_calls.m_statvfs.stAnswer.f_bsize = nFragment;
        m_calls.m_statvfs.stAnswer.f_frsize = nFragment;
        m_calls.m_statvfs.stAnswer.f_blocks = nBlocks;
        m_calls.m_statvfs.stAnswer.f_bfree = nBlocks;
        m_calls.m_statvfs.stAnswer.f_bavail = nBlocks;
    }
    void ScriptWrites(std::initializer_list<WriteStep> listSteps) {
        m_calls.m_write.bActive = true;
        m_calls.m_write.queSteps.assign(listSteps);
    }
    static bool IsSigpipePending() {
        sigset_t setPending;
        sigpending(&setPending);
        return sigismember(&setPending, SIGPIPE) == 1;
    }
};

TEST_F(PosixSeamTest, StatvfsInterruptedEveryTimeFailsAfterBoundedRetries) {
    m_calls.m_statvfs.bActive = true;
    m_calls.m_statvfs.nInterruptions = -1;
    uint64_t nFreeBytes = 1;
    EXPECT_EQ(m_system.GetFreeBytes("c:\\", nFreeBytes), static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_EQ(nFreeBytes, 0u);
    EXPECT_GT(m_calls.m_statvfs.nCalls, 1);
    EXPECT_LE(m_calls.m_statvfs.nCalls, 1000);
}

TEST_F(PosixSeamTest, StatvfsInterruptedAFewTimesIsAskedAgain) {
    m_calls.m_statvfs.bActive = true;
    m_calls.m_statvfs.nInterruptions = 3;
    uint64_t nFreeBytes = 0;
    EXPECT_EQ(m_system.GetFreeBytes("c:\\", nFreeBytes), 0u);
    EXPECT_EQ(m_calls.m_statvfs.nCalls, 4);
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
        m_calls.m_statvfs.stAnswer.f_bsize = 65536;
        m_calls.m_statvfs.stAnswer.f_bfree = c.nFree;
        m_calls.m_statvfs.stAnswer.f_bavail = c.nAvailable;
        m_calls.m_statvfs.stAnswer.f_flag = c.ulFlags;
        m_calls.m_statvfs.stAnswer.f_files = c.nFiles;
        m_calls.m_statvfs.stAnswer.f_ffree = c.nFilesFree;
        m_calls.m_statvfs.stAnswer.f_favail = c.nFilesFree;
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
    m_calls.m_stat.bActive = true;
    m_calls.m_statvfs.bActive = true;
    for (const auto& [strPath, dir] : mapDirectories) {
        m_calls.m_stat.mapDevices[strPath] = dir.nDevice;
        m_calls.m_statvfs.mapAnswers[strPath] = dir.stFigures;
        if (dir.nMountId != 0) m_calls.m_store.mapMountIds[strPath] = dir.nMountId;
    }
    m_calls.m_store.mapFiles["/proc/self/mountinfo"] = MOUNT_TABLE;
    for (const auto& c : arrCases) {
        EXPECT_EQ(m_system.IsSameVolume(c.pszDir1, c.pszDir2), c.nSame) << c.pszWhy;
        EXPECT_EQ(m_system.IsSameVolume(c.pszDir2, c.pszDir1), c.nSame) << c.pszWhy << ", reversed";
    }

    // The upper directory's path covered by another file system (its totals
    // are not the overlay's): the overlay is known by its totals alone.
    m_calls.m_statvfs.mapAnswers["/upperfs/a,b=c d/u"] = Figures(4096, 11);
    EXPECT_EQ(m_system.IsSameVolume("/ov/w", "/other-tmpfs"), 1);
    EXPECT_EQ(m_system.IsSameVolume("/ov/w", "/data/x"), 0);

    // No mount table: one store.
    m_calls.m_store.mapFiles["/proc/self/mountinfo"] = std::nullopt;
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
        {"reservations count", {"1", 2 * MB, MB / 2, 0, 0, 1000, 2000, 3000}, 1, 3 * MB / 2 - 6000},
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
        m_calls.m_statvfs.stAnswer.f_bavail = 1000;
        m_calls.m_store.mapTypes["/srv"] = 0x9123683E;
        m_calls.m_store.mapBtrfs["/srv"] = {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x00,
                                             0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xff},
                                            256,
                                            c.nSubvolResult};
        const Figures& f = c.figures;
        const std::pair<const char*, uint64_t> arrValues[] = {
            {"max_referenced", f.nMaxReferenced},
            {"referenced", f.nReferenced},
            {"max_exclusive", f.nMaxExclusive},
            {"exclusive", f.nExclusive},
            {"rsv_data", f.nData},
            {"rsv_meta_pertrans", f.nPerTrans},
            {"rsv_meta_prealloc", f.nPrealloc},
        };
        m_calls.m_store.mapFiles[strGroup + "limit_flags"] = std::string(f.pszFlags) + "\n";
        for (const auto& [pszName, nValue] : arrValues) {
            m_calls.m_store.mapFiles[strGroup + pszName] = std::to_string(nValue) + "\n";
        }
        if (strcmp(c.pszWhy, "a figure that does not read") == 0) {
            m_calls.m_store.mapFiles[strGroup + "rsv_data"] = "-1\n";
        }
        if (strcmp(c.pszWhy, "a figure missing") == 0) {
            m_calls.m_store.mapFiles[strGroup + "rsv_meta_prealloc"] = std::nullopt;
        }
        uint64_t nFreeBytes = 1;
        EXPECT_EQ(m_system.GetFreeBytes("c:\\srv", nFreeBytes), 0u) << c.pszWhy;
        EXPECT_EQ(nFreeBytes, c.nFreeBytes) << c.pszWhy;
    }

    // Quotas off: no folder of the group; the file system's room.
    SetUp();
    ScriptBlocks(4096, 1000);
    m_calls.m_store.mapTypes["/srv"] = 0x9123683E;
    m_calls.m_store.mapBtrfs["/srv"] = {{}, 256, 1};
    m_calls.m_store
        .mapFiles["/sys/fs/btrfs/00000000-0000-0000-0000-000000000000/qgroups/0_256/limit_flags"] =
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
    EXPECT_EQ(m_calls.m_write.strTaken, MESSAGE);
    EXPECT_EQ(m_calls.m_write.nCalls, 1);
}

// Past the pipe's atomic size a message goes out in atomic pieces, so that no
// single write can wait on a reader.
TEST_F(PosixSeamTest, MessageBoxLongerThanAPipeBufferGoesOutWholeInAtomicPieces) {
    ScriptWrites({});
    std::string strText(10000, 't');
    m_system.ShowMessageBox(CAPTION, strText.c_str());
    std::string strMessage = std::string(CAPTION) + "\n" + strText + "\n";
    EXPECT_EQ(m_calls.m_write.strTaken, strMessage);
    EXPECT_EQ(m_calls.m_write.nCalls,
              static_cast<int>((strMessage.size() + PIPE_BUF - 1) / PIPE_BUF));
}

TEST_F(PosixSeamTest, MessageBoxContinuesShortInterruptedAndWouldBlockWrites) {
    ScriptWrites({{EINTR, 0}, {0, 5}, {EAGAIN, 0}, {0, 1}, {EINTR, 0}, {EAGAIN, 0}, {0, 20}});
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_EQ(m_calls.m_write.strTaken, MESSAGE);
}

TEST_F(PosixSeamTest, MessageBoxGivesUpOnAWriteError) {
    ScriptWrites({{0, 4}, {EBADF, 0}});
    m_system.ShowMessageBox(CAPTION, TEXT);
    EXPECT_EQ(m_calls.m_write.strTaken, "Capt");
    EXPECT_EQ(m_calls.m_write.nCalls, 2);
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
    EXPECT_EQ(m_calls.m_write.nCalls, 1);
    // The raised signal is taken back without waiting for one that never
    // comes: a box must not hold up the answer.
    ASSERT_FALSE(m_calls.m_vecSigWaitTimeouts.empty());
    for (const struct timespec& ts : m_calls.m_vecSigWaitTimeouts) {
        EXPECT_EQ(ts.tv_sec, 0);
        EXPECT_EQ(ts.tv_nsec, 0);
    }
    EXPECT_TRUE(sigismember(&m_calls.m_write.setMaskDuringWrites, SIGPIPE));
    EXPECT_TRUE(sigismember(&m_calls.m_write.setMaskDuringWrites, SIGXFSZ));
    EXPECT_FALSE(sigismember(&m_calls.m_write.setMaskDuringWrites, SIGTERM));
    EXPECT_FALSE(sigismember(&m_calls.m_write.setMaskDuringWrites, SIGINT));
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
