// The program's own declarations of the kernel's statx and btrfs interfaces
// (which it declares itself, so that every C library builds it) against the
// kernel's headers: a difference fails the build of the tests.
#include <linux/btrfs.h>
#include <linux/btrfs_tree.h>
#include <linux/fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <linux/stat.h>
#include <stddef.h>

#include "posix/LinuxKernel.h"

static_assert(sizeof(LinuxStatx) == sizeof(struct statx), "struct statx");
static_assert(offsetof(LinuxStatx, stx_mask) == offsetof(struct statx, stx_mask), "stx_mask");
static_assert(offsetof(LinuxStatx, stx_mnt_id) == offsetof(struct statx, stx_mnt_id), "stx_mnt_id");
static_assert(LINUX_STATX_MNT_ID == STATX_MNT_ID, "STATX_MNT_ID");
static_assert(LINUX_AT_STATX_DONT_SYNC == AT_STATX_DONT_SYNC, "AT_STATX_DONT_SYNC");
static_assert(LINUX_BTRFS_SUPER_MAGIC == BTRFS_SUPER_MAGIC, "BTRFS_SUPER_MAGIC");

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
static_assert(offsetof(LinuxBtrfsDevInfo, bytes_used) ==
                  offsetof(struct btrfs_ioctl_dev_info_args, bytes_used),
              "bytes_used");
static_assert(offsetof(LinuxBtrfsDevInfo, total_bytes) ==
                  offsetof(struct btrfs_ioctl_dev_info_args, total_bytes),
              "total_bytes");
static_assert(offsetof(LinuxBtrfsDevInfo, path) == offsetof(struct btrfs_ioctl_dev_info_args, path),
              "path");
static_assert(sizeof(LinuxBtrfsDevInfo::path) == sizeof(btrfs_ioctl_dev_info_args::path), "path");
static_assert(LINUX_BTRFS_IOC_DEV_INFO == BTRFS_IOC_DEV_INFO, "BTRFS_IOC_DEV_INFO");
static_assert(sizeof(LinuxBtrfsSpaceInfo) == sizeof(struct btrfs_ioctl_space_info), "space info");
static_assert(offsetof(LinuxBtrfsSpaceInfo, flags) ==
                  offsetof(struct btrfs_ioctl_space_info, flags),
              "flags");
static_assert(offsetof(LinuxBtrfsSpaceInfo, total_bytes) ==
                  offsetof(struct btrfs_ioctl_space_info, total_bytes),
              "total_bytes");
static_assert(sizeof(LinuxBtrfsSpaceHeader) == sizeof(struct btrfs_ioctl_space_args), "space args");
static_assert(offsetof(LinuxBtrfsSpaceHeader, total_spaces) ==
                  offsetof(struct btrfs_ioctl_space_args, total_spaces),
              "total_spaces");
static_assert(offsetof(LinuxBtrfsSpaceArgs, spaces) ==
                  offsetof(struct btrfs_ioctl_space_args, spaces),
              "spaces");
static_assert(LINUX_BTRFS_IOC_SPACE_INFO == BTRFS_IOC_SPACE_INFO, "BTRFS_IOC_SPACE_INFO");
static_assert(LINUX_BTRFS_BLOCK_GROUP_DATA == BTRFS_BLOCK_GROUP_DATA &&
                  LINUX_BTRFS_BLOCK_GROUP_METADATA == BTRFS_BLOCK_GROUP_METADATA &&
                  LINUX_BTRFS_BLOCK_GROUP_TYPE_MASK == BTRFS_BLOCK_GROUP_TYPE_MASK,
              "block group types");
static_assert(LINUX_BTRFS_BLOCK_GROUP_RAID0 == BTRFS_BLOCK_GROUP_RAID0 &&
                  LINUX_BTRFS_BLOCK_GROUP_RAID1 == BTRFS_BLOCK_GROUP_RAID1 &&
                  LINUX_BTRFS_BLOCK_GROUP_DUP == BTRFS_BLOCK_GROUP_DUP &&
                  LINUX_BTRFS_BLOCK_GROUP_RAID10 == BTRFS_BLOCK_GROUP_RAID10 &&
                  LINUX_BTRFS_BLOCK_GROUP_RAID5 == BTRFS_BLOCK_GROUP_RAID5 &&
                  LINUX_BTRFS_BLOCK_GROUP_RAID6 == BTRFS_BLOCK_GROUP_RAID6 &&
                  LINUX_BTRFS_BLOCK_GROUP_RAID1C3 == BTRFS_BLOCK_GROUP_RAID1C3 &&
                  LINUX_BTRFS_BLOCK_GROUP_RAID1C4 == BTRFS_BLOCK_GROUP_RAID1C4 &&
                  LINUX_BTRFS_BLOCK_GROUP_PROFILE_MASK == BTRFS_BLOCK_GROUP_PROFILE_MASK,
              "block group profiles");
static_assert(sizeof(LinuxBtrfsSubvolInfo) == sizeof(struct btrfs_ioctl_get_subvol_info_args),
              "subvolume info");
static_assert(offsetof(LinuxBtrfsSubvolInfo, treeid) ==
                  offsetof(struct btrfs_ioctl_get_subvol_info_args, treeid),
              "treeid");
static_assert(offsetof(LinuxBtrfsSubvolInfo, flags) ==
                  offsetof(struct btrfs_ioctl_get_subvol_info_args, flags),
              "flags");
static_assert(LINUX_BTRFS_ROOT_SUBVOL_RDONLY == BTRFS_ROOT_SUBVOL_RDONLY,
              "BTRFS_ROOT_SUBVOL_RDONLY");
static_assert(LINUX_EXT4_SUPER_MAGIC == EXT4_SUPER_MAGIC, "EXT4_SUPER_MAGIC");
static_assert(LINUX_XFS_SUPER_MAGIC == XFS_SUPER_MAGIC, "XFS_SUPER_MAGIC");
static_assert(LINUX_OVERLAYFS_SUPER_MAGIC == OVERLAYFS_SUPER_MAGIC, "OVERLAYFS_SUPER_MAGIC");
static_assert(LINUX_MSDOS_SUPER_MAGIC == MSDOS_SUPER_MAGIC, "MSDOS_SUPER_MAGIC");
static_assert(LINUX_FUSE_SUPER_MAGIC == FUSE_SUPER_MAGIC, "FUSE_SUPER_MAGIC");
static_assert(LINUX_FS_IOC_GETFLAGS == FS_IOC_GETFLAGS, "FS_IOC_GETFLAGS");
static_assert(LINUX_FS_EXTENT_FL == FS_EXTENT_FL, "FS_EXTENT_FL");
static_assert(LINUX_BTRFS_IOC_FS_INFO == BTRFS_IOC_FS_INFO, "BTRFS_IOC_FS_INFO");
static_assert(LINUX_BTRFS_IOC_GET_SUBVOL_INFO == BTRFS_IOC_GET_SUBVOL_INFO,
              "BTRFS_IOC_GET_SUBVOL_INFO");
