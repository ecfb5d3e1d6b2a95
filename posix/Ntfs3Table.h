// The kernel's NTFS (ntfs3) keeps every file in a record of its master file
// table (MFT). Where the table has no free record for a new file, making one
// first grows the table (ntfs_look_free_mft, ntfs_extend_mft in
// fs/ntfs3/fsntfs.c): to ALIGN(records + 1024, 128) records, whose clusters,
// and one more for the table's bitmap, come from the same free clusters as
// the file's data. A freshly made volume has no free record (mkntfs makes
// 27, all taken or kept for the table itself), so its first file costs
// about 1.1 MB more than its data.
#pragma once

#include <stdint.h>
#include <sys/types.h>

class CPosixCalls;

// The bytes that the table of the ntfs3 volume on device nDevice may grow
// by when a new file is made there, in whole clusters of nClusterSize: 0
// where the table has a free record for it. The table's figures come from
// /proc/fs/ntfs3/NAME/volinfo (Linux 6.7 and later, readable by anyone; NAME
// the device's name in /sys/dev/block/MAJOR:MINOR/uevent): records in all
// and in use, of which records 16 to 23 are kept for the table itself and
// up to 8 more may be held for its own growth. A record is as large as the
// device's logical sector, 1 KiB at least (mkntfs, and Windows alike); the
// sector size from /sys/dev/block/MAJOR:MINOR/queue (the disk's, for a
// partition). Where a figure does not read: the largest growth, of 1,151
// records of 4 KiB.
uint64_t GetNtfs3TableGrowth(CPosixCalls& rCalls, dev_t nDevice, uint64_t nClusterSize);
