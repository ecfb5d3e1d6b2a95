// The few Linux kernel interfaces that the Linux answer uses beyond the C
// library's: statx for a directory's mount id, and two btrfs ioctls. Declared
// here rather than taken from the kernel's headers, so that every C library
// builds them (musl has no statx wrapper and no kernel headers); the build
// against the kernel's headers checks every size, offset and number
// (tests/LinuxKernelTest.cpp).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/ioctl.h>

// statx(2), reached through syscall(2): only the mount id is asked for.
const unsigned int LINUX_STATX_MNT_ID = 0x1000U;     // stx_mnt_id, Linux 5.8 and later
const int LINUX_AT_STATX_DONT_SYNC = 0x4000;         // no round trip to a network server
struct LinuxStatx {
    uint32_t stx_mask;
    unsigned char m_abBefore[140];                   // fields the program never reads
    uint64_t stx_mnt_id;
    unsigned char m_abAfter[104];
};
static_assert(offsetof(LinuxStatx, stx_mnt_id) == 144 && sizeof(LinuxStatx) == 256,
              "the kernel's struct statx");

// statfs(2)'s f_type of a btrfs file system.
const unsigned long LINUX_BTRFS_SUPER_MAGIC = 0x9123683EUL;

// BTRFS_IOC_FS_INFO: the file system's UUID (fsid), the name of its folder
// under /sys/fs/btrfs. Needs no privilege.
struct LinuxBtrfsFsInfo {
    uint64_t max_id;
    uint64_t num_devices;
    uint8_t fsid[16];
    unsigned char m_abRest[992];
};
static_assert(sizeof(LinuxBtrfsFsInfo) == 1024, "the kernel's struct btrfs_ioctl_fs_info_args");

// BTRFS_IOC_GET_SUBVOL_INFO: the id of the subvolume that holds a directory
// (5 for the top level). Needs no privilege (Linux 4.18 and later).
struct LinuxBtrfsSubvolInfo {
    uint64_t treeid;
    unsigned char m_abRest[496];
};
static_assert(sizeof(LinuxBtrfsSubvolInfo) == 504,
              "the kernel's struct btrfs_ioctl_get_subvol_info_args");

const unsigned long LINUX_BTRFS_IOC_FS_INFO = _IOR(0x94, 31, LinuxBtrfsFsInfo);
const unsigned long LINUX_BTRFS_IOC_GET_SUBVOL_INFO = _IOR(0x94, 60, LinuxBtrfsSubvolInfo);
