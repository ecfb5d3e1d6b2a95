// The mount table read whole, and an overlay's upper directory
// (COverlayUpper): the room it gives and how deep overlays are followed.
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

// The fixture, named for the unit: the mount table and overlays over the fake.
class MountTableTest : public PosixSeamTest {};

// A mount table as large as the first block the program reads it into is read
// again, whole, into a larger one; the mount looked for is at its end.
TEST_F(MountTableTest, AMountTableLargerThanTheFirstBlockIsReadWhole) {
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

// What is written to an overlay lands in its upper directory: the room is the
// smaller of the overlay's own and its upper's, by the upper's own rules (none
// where that is read-only); where the upper's path cannot be the upper (other
// totals, out of reach), the overlay's figures stand. A path that leads to a
// file system of the same totals but more room (a tmpfs mounted over the
// upper's mount point after the overlay) never raises the room.
TEST_F(MountTableTest, OverlayRoomIsNoMoreThanItsUpperStores) {
    const char TABLE[] =
        "51 21 0:51 / /ov rw - overlay overlay rw,lowerdir=/l,upperdir=/up/u,workdir=/up/w\n"
        "52 21 0:52 / /ov-ro ro - overlay overlay ro,lowerdir=/l1:/l2\n";
    const uint64_t OVERLAY_ID = (1u << 31) + 51;
    struct Row {
        const char* pszWhy;
        const char* pszDir;
        std::optional<struct statvfs> stUpper;  // nullopt: the upper is not there
        uint64_t nUpperUniqueId;                // of the mount that holds the upper's path
        uint64_t nFreeBytes;
    };
    const Row arrRows[] = {
        {"the upper's room", "/ov", Figures(2048, 20), OVERLAY_ID - 9, 20 * 4096},
        {"a read-only upper", "/ov", Figures(2048, 20, ST_RDONLY), OVERLAY_ID - 9, 0},
        {"the upper's room, lower than the overlay's (a write between)", "/ov", Figures(2048, 7),
         OVERLAY_ID - 9, 7 * 4096},
        {"more room at a proven upper (a write between)", "/ov", Figures(2048, 300), OVERLAY_ID - 9,
         20 * 4096},
        {"more room on a mount made after the overlay (covered)", "/ov", Figures(2048, 300),
         OVERLAY_ID + 5, 20 * 4096},
        {"less room on a mount made after the overlay", "/ov", Figures(2048, 3), OVERLAY_ID + 5,
         3 * 4096},
        {"more room, no unique mount ids", "/ov", Figures(2048, 300), 0, 20 * 4096},
        {"an upper covered by another file system", "/ov", Figures(4096, 3), OVERLAY_ID - 9,
         20 * 4096},
        {"an upper out of reach", "/ov", std::nullopt, 0, 20 * 4096},
        {"an overlay without an upper", "/ov-ro", std::nullopt, 0, 20 * 4096},
    };
    for (const Row& r : arrRows) {
        m_calls = CFakePosixCalls();
        ScriptDirectory(r.pszDir, Figures(2048, 20), OVERLAY);
        m_calls.m_mapMountIds["/ov"] = 51;
        m_calls.m_mapMountIds["/ov-ro"] = 52;
        m_calls.m_mapUniqueMountIds["/ov"] = OVERLAY_ID;
        m_calls.m_mapFiles["/proc/self/mountinfo"] = TABLE;
        if (r.stUpper) {
            ScriptDirectory("/up/u", *r.stUpper, TMPFS, 0x99);
            m_calls.m_mapUniqueMountIds["/up/u"] = r.nUpperUniqueId;
        } else {
            m_calls.m_mapErrors["/up/u"] = ENOENT;
        }
        EXPECT_EQ(FreeBytesOf(r.pszDir), r.nFreeBytes) << r.pszWhy;
    }
}

// An overlay whose upper's path leads back into an overlay (here itself) is
// followed MAX_OVERLAY_DEPTH deep, no further: the room and the store are
// then those of its own figures, and the calls stay few.
TEST_F(MountTableTest, OverlaysAreFollowedToABoundedDepth) {
    m_calls.m_mapFiles["/proc/self/mountinfo"] =
        "51 21 0:51 / /ov rw - overlay overlay rw,lowerdir=/l,upperdir=/ov/u,workdir=/ov/w\n"
        "30 21 8:17 / /data rw - ext4 /dev/sdb1 rw\n";
    for (const char* pszPath : {"/ov", "/ov/u"}) {
        ScriptDirectory(pszPath, Figures(2048, 20), OVERLAY, 0x33);
        m_calls.m_mapMountIds[pszPath] = 51;
        m_calls.m_mapUniqueMountIds[pszPath] = (1u << 31) + 51;
    }
    m_calls.m_mapStat["/data"] = {0x811};
    m_calls.m_mapStatvfs["/data"] = Figures(25000, 100);
    m_calls.m_mapMountIds["/data"] = 30;
    EXPECT_EQ(FreeBytesOf("/ov"), 20u * 4096);
    EXPECT_LE(m_calls.m_nStatvfsCalls, 40);
    m_calls.m_nStatvfsCalls = 0;
    EXPECT_EQ(m_system.IsSameVolume("/ov", "/data"), 0);
    EXPECT_LE(m_calls.m_nStatvfsCalls, 40);
}

}  // namespace
