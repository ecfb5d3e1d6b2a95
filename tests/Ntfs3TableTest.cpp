// The growth of ntfs3's file table that a new file may cause, read over the
// scripted fake as the Linux answer reads it. The first row is the volume
// that mkntfs makes, where the kernel grew the table from 27 records to
// 1,152 for the first file and its 64 MB took 281 clusters beyond the data.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <optional>
#include <string>

#include "PosixSeamFixture.h"
#include "posix/LinuxKernel.h"
#include "posix/Ntfs3Table.h"

namespace {

const uint64_t CLUSTER = 4096;
const std::string SYS = "/sys/dev/block/7:0/";
const std::string VOLINFO = "/proc/fs/ntfs3/loop0/volinfo";

class Ntfs3TableTest : public PosixSeamTest {};

std::string Volinfo(unsigned nRecords, unsigned nUsed) {
    return "ntfs3.1\n4096\n16383\n" + std::to_string(nRecords) + "\n" + std::to_string(nUsed) +
           "\nclean\nclean\n";
}

// Where the figures read, the clusters of the growth and one for the bitmap;
// where not, the most records and the largest record.
TEST_F(Ntfs3TableTest, GrowsWhereNoRecordIsFree) {
    const std::optional<std::string> NONE;
    const struct {
        const char* pszWhat;
        std::optional<std::string> uevent, volinfo, queue, diskQueue;
        uint64_t nClusters;  // the growth
    } arrRows[] = {
        {"as mkntfs makes it: 1,125 records of 1 KiB", "MAJOR=7\nMINOR=0\nDEVNAME=loop0\n",
         Volinfo(27, 19), "512\n", NONE, 282 + 1},
        {"records free beyond those it keeps", "DEVNAME=loop0\n", Volinfo(1152, 80), NONE, NONE, 0},
        {"free, but all may be held for the table itself", "DEVNAME=loop0\n", Volinfo(1152, 1136),
         "512\n", NONE, 1024 / 4 + 1},
        {"a partition of a disk of 4 KiB sectors", "DEVNAME=loop0\n", Volinfo(1152, 1152), NONE,
         "4096\n", 1024 + 1},
        {"a kernel's volinfo without the table's figures", "DEVNAME=loop0\n",
         "ntfs3.1\n4096\n16383\n", "512\n", NONE, 288 + 1},
        {"figures that cannot be", "DEVNAME=loop0\n", Volinfo(10, 19), "512\n", NONE, 288 + 1},
        {"a device of no name", NONE, NONE, NONE, NONE, 1151 + 1},
    };
    for (const auto& r : arrRows) {
        CFakePosixCalls calls;
        calls.m_mapFiles[SYS + "uevent"] = r.uevent;
        if (r.uevent) {
            calls.m_mapFiles[VOLINFO] = r.volinfo;
            if (r.nClusters != 0) {
                calls.m_mapFiles[SYS + "queue/logical_block_size"] = r.queue;
                if (!r.queue) calls.m_mapFiles[SYS + "../queue/logical_block_size"] = r.diskQueue;
            }
        }
        EXPECT_EQ(GetNtfs3TableGrowth(calls, makedev(7, 0), CLUSTER), r.nClusters * CLUSTER)
            << r.pszWhat;
    }
    // No device (stat failed): nothing to read.
    EXPECT_EQ(GetNtfs3TableGrowth(m_calls, 0, CLUSTER), 1152 * CLUSTER);
}

// The answer on the volume as mkntfs makes it: all but the zone of the
// table, its growth and a step for the directory.
TEST_F(Ntfs3TableTest, TheAnswerKeepsTheTablesGrowth) {
    ScriptDirectory("/mnt/ntfs", Figures(16383, 15758), LINUX_NTFS3_SUPER_MAGIC, makedev(7, 0));
    m_calls.m_mapFiles[SYS + "uevent"] = "DEVNAME=loop0\n";
    m_calls.m_mapFiles[VOLINFO] = Volinfo(27, 19);
    m_calls.m_mapFiles[SYS + "queue/logical_block_size"] = "512\n";
    EXPECT_EQ(FreeBytesOf("/mnt/ntfs"), (15758 - 100 - 283 - 16) * CLUSTER);
}

}  // namespace
