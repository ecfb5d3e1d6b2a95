// btrfs's room (GetBtrfsRoom) over the scripted fake: quota groups,
// read-only subvolumes, metadata space, the data room by profile, and a
// directory that does not open.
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
        // No data figures (mixed chunks show none): the file system's
        // room stands.
        m_calls.m_mapFiles[m_strAllocation + "data/total_bytes"] = std::nullopt;
        // Quotas off: no folder for the group.
        m_calls.m_mapFiles[m_strGroup + "limit_flags"] = std::nullopt;
        // No mount table: nothing tells of a file system stopped by an error.
        m_calls.m_mapFiles["/proc/self/mountinfo"] = std::nullopt;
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

// Where the metadata chunks and the new metadata chunks that the devices can
// still take cannot hold a new file's metadata together, no file can be
// written, whatever the data chunks hold. A mirrored chunk needs its room on
// as many devices; a device missing from a degraded mount has none.
TEST_F(BtrfsSeamTest, FullMetadataWithoutRoomForAChunkIsNoRoom) {
    // What a new file reserves with 16 KiB nodes: 5 items, 8 levels, twice,
    // three times over.
    const uint64_t RESERVE = 3932160;
    const uint64_t TOTAL = 121110528, USED = 111362048, GLOBAL = 5767168, READ_ONLY = 65536;
    // Where no file could be made (measured): 3,915,776 bytes free in the
    // chunks once the global reserve is kept, nothing pinned or promised
    // beyond it, and no device space outside the chunks.
    const uint64_t FREE = TOTAL - USED - GLOBAL - READ_ONLY;
    const uint64_t DEVICE = 268435456, FIRST_MIB = 1 << 20, STRIPE = 65536;
    // The stripe of a new chunk that the free room lacks, in whole 64 KiB.
    const uint64_t LACKING = (RESERVE - FREE + STRIPE - 1) / STRIPE * STRIPE;
    const std::vector<BtrfsSpace> DUP = {{1}, {4 | 32}, {2 | 32}};
    const std::vector<BtrfsSpace> RAID1 = {{1}, {4 | 16}, {2 | 16}};
    auto Device = [&](uint64_t nUnallocated, bool bMissing = false) {
        return std::optional<BtrfsDevice>(
            BtrfsDevice{DEVICE, DEVICE - FIRST_MIB - nUnallocated, bMissing});
    };
    // Where a file could be made (measured): 4,030,464 bytes free.
    const uint64_t MADE = 4030464;
    const struct {
        const char* pszWhy;
        uint64_t nGlobalReserve;
        std::vector<BtrfsSpace> vecSpaces;
        std::vector<std::optional<BtrfsDevice>> vecDevices;
        uint64_t nFreeBytes;
    } arrCases[] = {
        {"full chunks, no room for another (measured)", GLOBAL, DUP, {Device(0)}, 0},
        {"a file made (measured)", GLOBAL - (MADE - FREE), DUP, {Device(0)}, FS_ROOM},
        {"room in the chunks", GLOBAL - (RESERVE - FREE), DUP, {Device(0)}, FS_ROOM},
        {"a byte short in the chunks", GLOBAL - (RESERVE - FREE) + 1, DUP, {Device(0)}, 0},
        {"the chunks' room and a kept-twice chunk's together",
         GLOBAL,
         DUP,
         {Device(2 * LACKING)},
         FS_ROOM},
        {"a byte short of it: a 64 KiB stripe less", GLOBAL, DUP, {Device(2 * LACKING - 1)}, 0},
        {"room on a third device, past a removed one",
         GLOBAL,
         DUP,
         {Device(0), std::nullopt, BtrfsDevice{1 << 30, 0}},
         FS_ROOM},
        {"raid1, room on both devices", GLOBAL, RAID1, {Device(LACKING), Device(LACKING)}, FS_ROOM},
        {"raid1, room on one device alone", GLOBAL, RAID1, {Device(0), Device(64 << 20)}, 0},
        {"raid1 degraded: new chunks single, on the device there",
         GLOBAL,
         RAID1,
         {Device(LACKING), Device(64 << 20, true)},
         FS_ROOM},
        {"room on a missing device alone", GLOBAL, DUP, {Device(0), Device(64 << 20, true)}, 0},
    };
    for (const auto& c : arrCases) {
        ScriptBtrfs();
        ScriptMetadata(TOTAL, USED, c.nGlobalReserve, READ_ONLY);
        m_calls.m_mapBtrfs["/srv"].vecDevices = c.vecDevices;
        m_calls.m_mapBtrfs["/srv"].vecSpaces = c.vecSpaces;
        EXPECT_EQ(FreeBytesOf("/srv"), c.nFreeBytes) << c.pszWhy;
    }
    // Figures that do not read leave the file system's room.
    ScriptBtrfs();
    ScriptMetadata(TOTAL, USED, GLOBAL, READ_ONLY);
    m_calls.m_mapBtrfs["/srv"].vecDevices = {Device(0)};
    m_calls.m_mapFiles[m_strAllocation + "global_rsv_size"] = std::nullopt;
    EXPECT_EQ(FreeBytesOf("/srv"), FS_ROOM);
    ScriptBtrfs();
    ScriptMetadata(TOTAL, USED, GLOBAL, READ_ONLY);
    m_calls.m_mapBtrfs["/srv"].vecSpaces = std::nullopt;
    EXPECT_EQ(FreeBytesOf("/srv"), FS_ROOM);
}

// The room for data is the data chunks' room, less the superblock copies
// kept out of them and what is reserved or promised, and what new data chunks
// can hold by the profile's rule: more than statfs tells on raid1 over
// devices of uneven sizes or mounted degraded. Where the metadata needs a new
// chunk of its own, new data chunks are not counted; where the devices do
// not read, statfs's room less the copies stands.
TEST_F(BtrfsSeamTest, DataRoomIsTheChunksAndWhatNewChunksHold) {
    const uint64_t MIB = 1 << 20, COPIES = 65536;
    const uint64_t CHUNKS_ROOM = 4 * MIB - COPIES;
    auto Device = [&](uint64_t nUnallocated, bool bMissing = false) {
        return std::optional<BtrfsDevice>(BtrfsDevice{nUnallocated + 17 * MIB, 16 * MIB, bMissing});
    };
    const std::vector<BtrfsSpace> SINGLE = {{1}, {4 | 32}, {2 | 32}};
    const std::vector<BtrfsSpace> RAID1 = {{1 | 16}, {4 | 16}, {2 | 16}};
    const struct {
        const char* pszWhy;
        std::optional<std::vector<BtrfsSpace>> vecSpaces;
        std::vector<std::optional<BtrfsDevice>> vecDevices;
        uint64_t nPromised;
        uint64_t nMetadataUsed;
        uint64_t nFreeBytes;
    } arrCases[] = {
        {"near full: the chunks' room less the superblock copies",
         SINGLE,
         {Device(0)},
         0,
         0,
         CHUNKS_ROOM},
        {"promised to writes in flight", SINGLE, {Device(0)}, MIB, 0, CHUNKS_ROOM - MIB},
        {"and a new single chunk", SINGLE, {Device(100 * MIB)}, 0, 0, CHUNKS_ROOM + 100 * MIB},
        {"raid1 over 1000, 300 and 300 MiB: each small device beside the large one",
         RAID1,
         {Device(1000 * MIB), Device(300 * MIB), Device(300 * MIB)},
         0,
         0,
         CHUNKS_ROOM + 600 * MIB},
        {"raid1 degraded: new chunks single, on the device there",
         RAID1,
         {Device(100 * MIB), Device(50 * MIB, true)},
         0,
         0,
         CHUNKS_ROOM + 100 * MIB},
        {"the metadata needs the new chunk",
         SINGLE,
         {Device(100 * MIB)},
         0,
         254 * MIB,
         CHUNKS_ROOM},
        {"devices that do not read: statfs's room less the copies",
         std::nullopt,
         {Device(100 * MIB)},
         0,
         0,
         FS_ROOM - COPIES},
    };
    for (const auto& c : arrCases) {
        ScriptBtrfs();
        ScriptMetadata(256 * MIB, c.nMetadataUsed);
        m_calls.m_mapBtrfs["/srv"].vecDevices = c.vecDevices;
        m_calls.m_mapBtrfs["/srv"].vecSpaces = c.vecSpaces;
        const std::pair<const char*, uint64_t> arrData[] = {
            {"data/total_bytes", 64 * MIB},      {"data/bytes_used", 60 * MIB},
            {"data/bytes_readonly", COPIES},     {"data/bytes_reserved", 0},
            {"data/bytes_may_use", c.nPromised},
        };
        for (const auto& [pszName, nValue] : arrData) {
            m_calls.m_mapFiles[m_strAllocation + pszName] = std::to_string(nValue) + "\n";
        }
        EXPECT_EQ(FreeBytesOf("/srv"), c.nFreeBytes) << c.pszWhy;
    }
}

// A directory the caller may write but not read (mode 0733) does not open
// for the btrfs ioctls: its subvolume is read through the nearest folder
// above it that opens, on the same device, up to the subvolume's root; where
// none opens, access tells a read-only subvolume (EROFS).
TEST_F(BtrfsSeamTest, ADirectoryThatDoesNotOpenIsReadThroughItsSubvolume) {
    const dev_t SUBVOLUME = 0x2a, OTHER = 0x2b;
    const struct {
        const char* pszWhy;
        std::vector<std::pair<std::string, FakeDirectory>> vecAbove;  // each opens if last
        int nAccessErrno;  // access(W_OK) where no folder of the subvolume opens
        uint64_t nFreeBytes;
    } arrCases[] = {
        {"read-only, through the folder above", {{"/srv/d/..", {SUBVOLUME}}}, 0, 0},
        {"two folders up", {{"/srv/d/..", {SUBVOLUME}}, {"/srv/d/../..", {SUBVOLUME}}}, 0, 0},
        {"the folder above is another subvolume's", {{"/srv/d/..", {OTHER}}}, 0, FS_ROOM},
        {"the subvolume's root, nothing above", {}, 0, FS_ROOM},
        {"access refuses a write: read-only", {{"/srv/d/..", {OTHER}}}, EROFS, 0},
        {"access refuses it for permission alone", {}, EACCES, FS_ROOM},
    };
    for (const auto& c : arrCases) {
        ScriptBtrfs(1, LINUX_BTRFS_ROOT_SUBVOL_RDONLY);
        ScriptDirectory("/srv/d", Figures(5000, 1000), BTRFS);
        m_calls.m_mapStat["/srv/d"] = {SUBVOLUME, S_IFDIR | 0733, c.vecAbove.empty() ? 256u : 300u};
        m_calls.m_mapBtrfs["/srv/d"] = m_calls.m_mapBtrfs["/srv"];
        m_calls.m_mapBtrfs["/srv/d"].nOpenErrno = EACCES;
        m_calls.m_mapAccess["/srv/d"] = c.nAccessErrno;
        for (size_t i = 0; i < c.vecAbove.size(); ++i) {
            const auto& [strPath, directory] = c.vecAbove[i];
            m_calls.m_mapStat[strPath] = directory;
            m_calls.m_mapBtrfs[strPath] = m_calls.m_mapBtrfs["/srv"];
            if (i + 1 < c.vecAbove.size()) m_calls.m_mapBtrfs[strPath].nOpenErrno = EACCES;
        }
        EXPECT_EQ(FreeBytesOf("/srv/d"), c.nFreeBytes) << c.pszWhy;
    }
}

}  // namespace
