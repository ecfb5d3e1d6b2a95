// Whether two directories are one store (IsSameStore), over the scripted
// fake: the mount table, mount ids, btrfs subvolumes and overlays.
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

#include "PosixSeamFixture.h"

namespace {

// The fixture, named for the unit: the store identity over the fake.
class StoreIdentityTest : public PosixSeamTest {};

// A mount table with what the identity rule must tell apart. Mount 30 is a
// disk and 31 a bind of one of its subdirectories; 32 a disk of the same size;
// 40 and 41 two subvolumes of one btrfs; 51 an overlay whose upper directory
// (with a blank and a comma in its name) is on the tmpfs 50; 52 an overlay
// whose upper directory this process cannot reach (a container's root); 53 an
// overlay without an upper directory; 56 an overlay whose upper's file system
// 57 was covered after it by 58, a tmpfs of the same size mounted at the same
// mount point, and 59 a bind of the covered one; 70 a line cut short.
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
    "56 21 0:56 / /ov-cov rw - overlay overlay rw,lowerdir=/l,upperdir=/cov/u,workdir=/cov/w\n"
    "57 21 0:57 / /cov rw - tmpfs tmp rw,size=8192k\n"
    "58 57 0:58 / /cov rw - tmpfs tmp rw,size=8192k\n"
    "59 21 0:57 /other /cov-bind rw - tmpfs tmp rw,size=8192k\n"
    "60 21 0:60 / /other-tmpfs rw - tmpfs tmp rw,size=8192k\n"
    "70 21 0:70\n";

// Two directories are one store by what their file systems are, never by
// their free counts; each row is asked in both orders.
TEST_F(StoreIdentityTest, OneStoreByTheFileSystemsThemselves) {
    struct Directory {
        dev_t nDevice;
        uint64_t nMountId;
        struct statvfs stFigures;
    };
    // The unique mount ids grow in the order the mounts were made.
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
        {"/ov-cov/w", {0x38, 56, Figures(2048, 15)}},
        {"/cov/u", {0x3a, 58, Figures(2048, 16)}},
        {"/cov/other", {0x3a, 58, Figures(2048, 17)}},
        {"/cov-bind", {0x39, 59, Figures(2048, 18)}},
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
        {"/ov-cov/w", "/cov/other", 0,
         "a tmpfs of the same size mounted over the upper's mount point after the overlay"},
        {"/ov-cov/w", "/cov-bind", 1, "the covered upper's file system, bound elsewhere"},
        {"/ov-cov/w", "/data/x", 0, "the covered upper and another disk"},
        {"/cut", "/data/x", 1, "a line that does not parse: one store"},
        {"/no-statx", "/data/x", 1, "no mount id: one store"},
        {"/data/x", "/no/such/dir", 1, "a directory that is not there: one store"},
    };
    for (const auto& [strPath, dir] : mapDirectories) {
        m_calls.m_mapStat[strPath] = {dir.nDevice};
        m_calls.m_mapStatvfs[strPath] = dir.stFigures;
        m_calls.m_mapMountIds[strPath] = dir.nMountId;
        m_calls.m_mapUniqueMountIds[strPath] = dir.nMountId == 0 ? 0 : (1u << 31) + dir.nMountId;
    }
    m_calls.m_mapErrors["/no/such/dir"] = ENOENT;
    m_calls.m_mapErrors["/host/u"] = ENOENT;
    m_calls.m_mapFiles["/proc/self/mountinfo"] = MOUNT_TABLE;
    for (const auto& c : arrCases) {
        EXPECT_EQ(m_system.IsSameVolume(c.pszDir1, c.pszDir2), c.nSame) << c.pszWhy;
        EXPECT_EQ(m_system.IsSameVolume(c.pszDir2, c.pszDir1), c.nSame) << c.pszWhy << ", reversed";
    }

    // Unproven uppers: the overlay is known by its totals alone. Without
    // unique mount ids (before Linux 6.8) the upper is not proven; nor where
    // the upper's path leads to a mount made after the overlay that covers
    // none; nor where the path leads to another file system's totals.
    const struct {
        const char* pszWhy;
        const char* pszPath;
        uint64_t nUniqueId;
        std::optional<struct statvfs> stUpper;
    } arrUnproven[] = {
        {"no unique mount ids", "/ov/w", 0, std::nullopt},
        {"a mount made after the overlay", "/upperfs/a,b=c d/u", (1u << 31) + 99, std::nullopt},
        {"other totals at the upper's path", "/upperfs/a,b=c d/u", (1u << 31) + 50,
         Figures(4096, 11)},
    };
    for (const auto& u : arrUnproven) {
        uint64_t nSavedId = m_calls.m_mapUniqueMountIds[u.pszPath];
        struct statvfs stSaved = m_calls.m_mapStatvfs["/upperfs/a,b=c d/u"];
        m_calls.m_mapUniqueMountIds[u.pszPath] = u.nUniqueId;
        if (u.stUpper) m_calls.m_mapStatvfs["/upperfs/a,b=c d/u"] = *u.stUpper;
        EXPECT_EQ(m_system.IsSameVolume("/ov/w", "/other-tmpfs"), 1) << u.pszWhy;
        EXPECT_EQ(m_system.IsSameVolume("/ov/w", "/upperfs/other"), 1) << u.pszWhy;
        EXPECT_EQ(m_system.IsSameVolume("/ov/w", "/data/x"), 0) << u.pszWhy;
        m_calls.m_mapUniqueMountIds[u.pszPath] = nSavedId;
        m_calls.m_mapStatvfs["/upperfs/a,b=c d/u"] = stSaved;
    }

    // No mount table: one store.
    m_calls.m_mapFiles["/proc/self/mountinfo"] = std::nullopt;
    EXPECT_EQ(m_system.IsSameVolume("/data/x", "/twin"), 1);
}

}  // namespace
