// The few Linux kernel interfaces that the Linux answer uses beyond the C
// library's: statx for a directory's mount id, the file system types it tells
// apart, a directory's inode flags, and two btrfs ioctls. Declared
// here rather than taken from the kernel's headers, so that every C library
// builds them (musl has no statx wrapper and no kernel headers); a test built
// against the kernel's headers checks every size, offset and number.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/ioctl.h>

// statx(2), reached through syscall(2): only the mount id is asked for.
const unsigned int LINUX_STATX_MNT_ID = 0x1000U;  // stx_mnt_id, Linux 5.8 and later
const int LINUX_AT_STATX_DONT_SYNC = 0x4000;      // no round trip to a network server
struct LinuxStatx {
    uint32_t stx_mask;
    unsigned char m_abBefore[140];  // fields the program never reads
    uint64_t stx_mnt_id;
    unsigned char m_abAfter[104];
};
static_assert(offsetof(LinuxStatx, stx_mnt_id) == 144 && sizeof(LinuxStatx) == 256,
              "the kernel's struct statx");

// statfs(2)'s f_type of the file systems whose rules the room follows.
const unsigned long LINUX_BTRFS_SUPER_MAGIC = 0x9123683EUL;
const unsigned long LINUX_EXT4_SUPER_MAGIC = 0xEF53UL;  // ext2, ext3 and ext4 alike
const unsigned long LINUX_XFS_SUPER_MAGIC = 0x58465342UL;
const unsigned long LINUX_OVERLAYFS_SUPER_MAGIC = 0x794C7630UL;
const unsigned long LINUX_MSDOS_SUPER_MAGIC = 0x4D44UL;     // vfat and msdos
const unsigned long LINUX_FUSE_SUPER_MAGIC = 0x65735546UL;  // FUSE, ntfs-3g among them
const unsigned long LINUX_NTFS3_SUPER_MAGIC = 0x7366746EUL;

// FS_IOC_GETFLAGS: a directory's inode flags; on ext4, FS_EXTENT_FL says that
// files made in it are mapped by extents (ext4 sets it on every inode it makes
// on a file system with extents), not by blocks of pointers.
const unsigned long LINUX_FS_IOC_GETFLAGS = _IOR('f', 1, long);
const unsigned int LINUX_FS_EXTENT_FL = 0x00080000U;

// BTRFS_IOC_FS_INFO: the file system's UUID (fsid), the name of its folder
// under /sys/fs/btrfs; the highest device id; the sizes of a tree node and of
// a sector. Needs no privilege.
struct LinuxBtrfsFsInfo {
    uint64_t max_id;
    uint64_t num_devices;
    uint8_t fsid[16];
    uint32_t nodesize;
    uint32_t sectorsize;
    unsigned char m_abRest[984];
};

// BTRFS_IOC_DEV_INFO: of the device with the id given (its UUID left zero),
// its size, the bytes allocated to chunks on it, and its path, empty for a
// device missing from a file system mounted degraded. Needs no privilege.
struct LinuxBtrfsDevInfo {
    uint64_t devid;
    uint8_t uuid[16];
    uint64_t bytes_used;
    uint64_t total_bytes;
    unsigned char m_abBefore[3032];  // the file system's UUID, unused space
    char path[1024];
};
static_assert(sizeof(LinuxBtrfsDevInfo) == 4096, "the kernel's struct btrfs_ioctl_dev_info_args");
static_assert(sizeof(LinuxBtrfsFsInfo) == 1024, "the kernel's struct btrfs_ioctl_fs_info_args");

// BTRFS_IOC_GET_SUBVOL_INFO: the id of the subvolume that holds a directory
// (5 for the top level) and its flags (a read-only subvolume or snapshot).
// Needs no privilege (Linux 4.18 and later).
struct LinuxBtrfsSubvolInfo {
    uint64_t treeid;
    unsigned char m_abBefore[280];  // name, parent_id, dirid, generation
    uint64_t flags;
    unsigned char m_abRest[208];
};
// The root item's flags, as the subvolume ioctl gives them: read-only.
const uint64_t LINUX_BTRFS_ROOT_SUBVOL_RDONLY = uint64_t{1} << 0;
static_assert(sizeof(LinuxBtrfsSubvolInfo) == 504,
              "the kernel's struct btrfs_ioctl_get_subvol_info_args");

// BTRFS_IOC_SPACE_INFO: for each type of chunk (data, metadata, system) and
// profile that chunks have, its block group flags and bytes. Needs no
// privilege. The request's number is that of the header alone.
struct LinuxBtrfsSpaceInfo {
    uint64_t flags;
    uint64_t total_bytes;
    uint64_t used_bytes;
};
struct LinuxBtrfsSpaceHeader {
    uint64_t space_slots;
    uint64_t total_spaces;
};
static_assert(sizeof(LinuxBtrfsSpaceInfo) == 24 && sizeof(LinuxBtrfsSpaceHeader) == 16,
              "the kernel's struct btrfs_ioctl_space_info and btrfs_ioctl_space_args");
// The header with room for more kinds of chunk than the kernel has (three
// types by nine profiles, the global reserve).
struct LinuxBtrfsSpaceArgs {
    LinuxBtrfsSpaceHeader header;
    LinuxBtrfsSpaceInfo spaces[32];
};
// The block group flags: the type, then the profile (none: single).
const uint64_t LINUX_BTRFS_BLOCK_GROUP_DATA = 1 << 0;
const uint64_t LINUX_BTRFS_BLOCK_GROUP_METADATA = 1 << 2;
const uint64_t LINUX_BTRFS_BLOCK_GROUP_TYPE_MASK = 7;
const uint64_t LINUX_BTRFS_BLOCK_GROUP_RAID0 = 1 << 3;
const uint64_t LINUX_BTRFS_BLOCK_GROUP_RAID1 = 1 << 4;
const uint64_t LINUX_BTRFS_BLOCK_GROUP_DUP = 1 << 5;
const uint64_t LINUX_BTRFS_BLOCK_GROUP_RAID10 = 1 << 6;
const uint64_t LINUX_BTRFS_BLOCK_GROUP_RAID5 = 1 << 7;
const uint64_t LINUX_BTRFS_BLOCK_GROUP_RAID6 = 1 << 8;
const uint64_t LINUX_BTRFS_BLOCK_GROUP_RAID1C3 = 1 << 9;
const uint64_t LINUX_BTRFS_BLOCK_GROUP_RAID1C4 = 1 << 10;
const uint64_t LINUX_BTRFS_BLOCK_GROUP_PROFILE_MASK = 0x7F8;

const unsigned long LINUX_BTRFS_IOC_SPACE_INFO = _IOWR(0x94, 20, LinuxBtrfsSpaceHeader);
const unsigned long LINUX_BTRFS_IOC_FS_INFO = _IOR(0x94, 31, LinuxBtrfsFsInfo);
const unsigned long LINUX_BTRFS_IOC_DEV_INFO = _IOWR(0x94, 30, LinuxBtrfsDevInfo);
const unsigned long LINUX_BTRFS_IOC_GET_SUBVOL_INFO = _IOR(0x94, 60, LinuxBtrfsSubvolInfo);
