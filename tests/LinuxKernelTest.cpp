// The program's own declarations of the kernel's statx, btrfs and quota interfaces
// (which it declares itself, so that every C library builds it) against the
// kernel's headers: a difference fails the build of the tests.
#include <linux/btrfs.h>
#include <linux/btrfs_tree.h>
#include <linux/dqblk_xfs.h>
#include <linux/fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <linux/quota.h>
#include <linux/stat.h>
#include <stddef.h>
#include <sys/syscall.h>

#include "posix/LinuxKernel.h"

// Equal size alone would let two fields of one width trade places, so each struct here is checked
// for its size and for the offsets of chosen fields.
static_assert(sizeof(LinuxStatx) == sizeof(struct statx), "struct statx");
static_assert(offsetof(LinuxStatx, stx_mask) == offsetof(struct statx, stx_mask), "stx_mask");
static_assert(offsetof(LinuxStatx, stx_mnt_id) == offsetof(struct statx, stx_mnt_id), "stx_mnt_id");
// This bit in stx_mask tells whether the kernel filled in stx_mnt_id, so the bit and both offsets
// must agree for a mount id to be believed.
static_assert(LINUX_STATX_MNT_ID == STATX_MNT_ID, "STATX_MNT_ID");
static_assert(LINUX_AT_STATX_DONT_SYNC == AT_STATX_DONT_SYNC, "AT_STATX_DONT_SYNC");
static_assert(LINUX_BTRFS_SUPER_MAGIC == BTRFS_SUPER_MAGIC, "BTRFS_SUPER_MAGIC");

// The ioctl copies out the whole struct, so a shorter declaration would let the kernel write past
// the caller's buffer.
static_assert(sizeof(LinuxBtrfsFsInfo) == sizeof(struct btrfs_ioctl_fs_info_args), "fs info");
static_assert(offsetof(LinuxBtrfsFsInfo, fsid) == offsetof(struct btrfs_ioctl_fs_info_args, fsid),
              "fsid");
static_assert(offsetof(LinuxBtrfsFsInfo, nodesize) ==
                  offsetof(struct btrfs_ioctl_fs_info_args, nodesize),
              "nodesize");
static_assert(offsetof(LinuxBtrfsFsInfo, sectorsize) ==
                  offsetof(struct btrfs_ioctl_fs_info_args, sectorsize),
              "sectorsize");
static_assert(sizeof(LinuxBtrfsDevInfo) == sizeof(struct btrfs_ioctl_dev_info_args), "dev info");
// bytes_used and total_bytes are neighbours of equal width; swapped, they would leave the size and
// the ioctl number unchanged, and only these offsets would show it.
static_assert(offsetof(LinuxBtrfsDevInfo, bytes_used) ==
                  offsetof(struct btrfs_ioctl_dev_info_args, bytes_used),
              "bytes_used");
static_assert(offsetof(LinuxBtrfsDevInfo, total_bytes) ==
                  offsetof(struct btrfs_ioctl_dev_info_args, total_bytes),
              "total_bytes");
// An ioctl number encodes the size of its argument, so this also fails when the struct's size
// drifts.
static_assert(LINUX_BTRFS_IOC_DEV_INFO == BTRFS_IOC_DEV_INFO, "BTRFS_IOC_DEV_INFO");
static_assert(sizeof(LinuxBtrfsSubvolInfo) == sizeof(struct btrfs_ioctl_get_subvol_info_args),
              "subvolume info");
static_assert(offsetof(LinuxBtrfsSubvolInfo, treeid) ==
                  offsetof(struct btrfs_ioctl_get_subvol_info_args, treeid),
              "treeid");
static_assert(offsetof(LinuxBtrfsSubvolInfo, flags) ==
                  offsetof(struct btrfs_ioctl_get_subvol_info_args, flags),
              "flags");
// This is the flag as stored in the subvolume's root item, which is what the flags field above
// carries; BTRFS_SUBVOL_RDONLY of the subvolume flag ioctls is a different bit.
static_assert(LINUX_BTRFS_ROOT_SUBVOL_RDONLY == BTRFS_ROOT_SUBVOL_RDONLY,
              "BTRFS_ROOT_SUBVOL_RDONLY");
// ext2, ext3 and ext4 share this one number, so it can't tell whether a file is mapped by extents
// or by pointer blocks; FS_EXTENT_FL, a flag of the single file, can.
static_assert(LINUX_EXT4_SUPER_MAGIC == EXT4_SUPER_MAGIC, "EXT4_SUPER_MAGIC");
static_assert(LINUX_XFS_SUPER_MAGIC == XFS_SUPER_MAGIC, "XFS_SUPER_MAGIC");
static_assert(LINUX_OVERLAYFS_SUPER_MAGIC == OVERLAYFS_SUPER_MAGIC, "OVERLAYFS_SUPER_MAGIC");
static_assert(LINUX_MSDOS_SUPER_MAGIC == MSDOS_SUPER_MAGIC, "MSDOS_SUPER_MAGIC");
static_assert(LINUX_FUSE_SUPER_MAGIC == FUSE_SUPER_MAGIC, "FUSE_SUPER_MAGIC");
// The number is built from the size of a long although the kernel transfers an int, so it differs
// between 32-bit and 64-bit builds.
static_assert(LINUX_FS_IOC_GETFLAGS == FS_IOC_GETFLAGS, "FS_IOC_GETFLAGS");
static_assert(LINUX_FS_EXTENT_FL == FS_EXTENT_FL, "FS_EXTENT_FL");
static_assert(LINUX_BTRFS_IOC_FS_INFO == BTRFS_IOC_FS_INFO, "BTRFS_IOC_FS_INFO");
static_assert(LINUX_BTRFS_IOC_GET_SUBVOL_INFO == BTRFS_IOC_GET_SUBVOL_INFO,
              "BTRFS_IOC_GET_SUBVOL_INFO");
static_assert(LINUX_F2FS_SUPER_MAGIC == F2FS_SUPER_MAGIC, "F2FS_SUPER_MAGIC");
static_assert(LINUX_NFS_SUPER_MAGIC == NFS_SUPER_MAGIC, "NFS_SUPER_MAGIC");

// quotactl_fd has one number on x86-64 and in the generic table (arm64).
static_assert(LINUX_SYS_QUOTACTL_FD == __NR_quotactl_fd, "__NR_quotactl_fd");
static_assert(LINUX_USRQUOTA == USRQUOTA && LINUX_GRPQUOTA == GRPQUOTA, "quota types");
static_assert(LINUX_Q_XGETQUOTA == Q_XGETQUOTA, "Q_XGETQUOTA");
static_assert(LINUX_Q_XGETQSTATV == Q_XGETQSTATV, "Q_XGETQSTATV");
// The command goes above the low byte and the quota type into it: Q_XGETQUOTA is 0x5803, which
// with the group type 1 gives 0x580301. The user type is 0, so a check with it would not notice a
// type that got lost.
static_assert(LinuxQuotaCommand(LINUX_Q_XGETQUOTA, LINUX_GRPQUOTA) == QCMD(Q_XGETQUOTA, GRPQUOTA),
              "QCMD");
static_assert(sizeof(LinuxDiskQuota) == sizeof(struct fs_disk_quota), "struct fs_disk_quota");
// The width is compared too, since a narrower field at the right offset would read only part of
// the value. The null pointer stands inside sizeof, which does not evaluate it.
#define ROOMGAUGE_SAME_FIELD(f)                                                                 \
    static_assert(offsetof(LinuxDiskQuota, f) == offsetof(struct fs_disk_quota, f) &&           \
                      sizeof(LinuxDiskQuota::f) == sizeof(((struct fs_disk_quota*)nullptr)->f), \
                  #f)
ROOMGAUGE_SAME_FIELD(d_fieldmask);
// Block limits and d_bcount are in units of 512 bytes whatever the file system's block size: 2048
// means 1 MiB.
ROOMGAUGE_SAME_FIELD(d_blk_hardlimit);
ROOMGAUGE_SAME_FIELD(d_blk_softlimit);
ROOMGAUGE_SAME_FIELD(d_ino_hardlimit);
ROOMGAUGE_SAME_FIELD(d_ino_softlimit);
ROOMGAUGE_SAME_FIELD(d_bcount);
ROOMGAUGE_SAME_FIELD(d_icount);
ROOMGAUGE_SAME_FIELD(d_itimer);
ROOMGAUGE_SAME_FIELD(d_btimer);
// The _hi fields extend the 32-bit timers and count only when FS_DQ_BIGTIME is set in d_fieldmask.
ROOMGAUGE_SAME_FIELD(d_itimer_hi);
ROOMGAUGE_SAME_FIELD(d_btimer_hi);
#undef ROOMGAUGE_SAME_FIELD
static_assert(LINUX_FS_DQ_BIGTIME == FS_DQ_BIGTIME, "FS_DQ_BIGTIME");
static_assert(sizeof(LinuxQuotaState) == sizeof(struct fs_quota_statv), "struct fs_quota_statv");
// The caller fills in qs_version before the call and the kernel refuses a version it does not
// know, so this field is input as well as output.
static_assert(offsetof(LinuxQuotaState, qs_version) == offsetof(struct fs_quota_statv, qs_version),
              "qs_version");
static_assert(offsetof(LinuxQuotaState, qs_flags) == offsetof(struct fs_quota_statv, qs_flags),
              "qs_flags");
static_assert(LINUX_FS_QSTATV_VERSION1 == FS_QSTATV_VERSION1, "FS_QSTATV_VERSION1");
// Enforcement has bits of its own in qs_flags, apart from accounting: usage can be counted while
// no limit is applied.
static_assert(LINUX_FS_QUOTA_UDQ_ENFD == FS_QUOTA_UDQ_ENFD, "FS_QUOTA_UDQ_ENFD");
static_assert(LINUX_FS_QUOTA_GDQ_ENFD == FS_QUOTA_GDQ_ENFD, "FS_QUOTA_GDQ_ENFD");
