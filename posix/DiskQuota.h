// Disk quotas: what the caller's user and group quotas leave for one new file
// in a directory, as the kernel enforces them (fs/quota/dquot.c, check_bdq
// and check_idq; XFS alike, fs/xfs/xfs_trans_dquot.c).
#pragma once

#include <stdint.h>
#include <sys/stat.h>

#include "posix/LinuxKernel.h"
#include "posix/PosixCalls.h"

// Whether a file system of this type (statfs's f_type) can enforce user and
// group quotas that statvfs does not show: the ext family, XFS and f2fs.
inline bool MayHaveDiskQuotas(unsigned long nType) {
    return nType == LINUX_EXT4_SUPER_MAGIC || nType == LINUX_XFS_SUPER_MAGIC ||
           nType == LINUX_F2FS_SUPER_MAGIC;
}

// The group whose quota a new file in the directory is charged to: the
// directory's own where it is setgid, else the caller's effective group.
inline gid_t NewFileGroup(const struct stat& stDir, gid_t nCallerGid) {
    return (stDir.st_mode & S_ISGID) != 0 ? stDir.st_gid : nCallerGid;
}

// The bytes a new file may take under one quota at nNow: none where no inode
// is left under the inode hard limit, or under the soft limit once its grace
// is over; else the block hard limit less what is used (with what writes not
// yet on disk have reserved), and no more than the soft limit once its grace
// is over. A soft limit whose grace has not begun or is still running bounds
// nothing. 2^64 - 1 where no limit bounds it.
uint64_t QuotaRoom(const LinuxDiskQuota& quota, int64_t nNow);

// The smaller room that the caller's user and group quotas leave in the
// directory, of those whose limits the file system enforces (quotas can
// count without enforcing). The user is the caller's effective uid; the group
// the one a new file there gets (NewFileGroup). None of it needs privilege: quotactl_fd
// asks the open directory nFd, Q_XGETQSTATV which limits are enforced (one
// call) and Q_XGETQUOTA the caller's own figures; a kernel too old for it
// (before Linux 5.14) is asked with quotactl on the file system's block
// device, udev's link /dev/block/MAJOR:MINOR of its st_dev. 2^64 - 1 where
// nothing bounds it or it cannot be read: quotas off, a kernel without
// quotas, no such call or device, any error.
uint64_t GetDiskQuotaRoom(CPosixCalls& rCalls, int nFd, const struct stat& stDir);
