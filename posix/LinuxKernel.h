// The few Linux kernel interfaces that the Linux answer uses beyond the C
// library's: statx for a directory's mount id, the file system types it tells
// apart, a directory's inode flags, btrfs ioctls and disk quotas. Declared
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
const unsigned long LINUX_F2FS_SUPER_MAGIC = 0xF2F52010UL;
const unsigned long LINUX_NFS_SUPER_MAGIC = 0x6969UL;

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
// its size and the bytes allocated to chunks on it. Needs no privilege.
struct LinuxBtrfsDevInfo {
    uint64_t devid;
    uint8_t uuid[16];
    uint64_t bytes_used;
    uint64_t total_bytes;
    unsigned char m_abRest[4056];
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

const unsigned long LINUX_BTRFS_IOC_FS_INFO = _IOR(0x94, 31, LinuxBtrfsFsInfo);
const unsigned long LINUX_BTRFS_IOC_DEV_INFO = _IOWR(0x94, 30, LinuxBtrfsDevInfo);
const unsigned long LINUX_BTRFS_IOC_GET_SUBVOL_INFO = _IOR(0x94, 60, LinuxBtrfsSubvolInfo);

// Disk quotas: quotactl_fd(2) on an open directory (Linux 5.14 and later; the
// same number on x86-64 and arm64), quotactl(2) on the file system's block
// device before. Q_XGETQUOTA gives the caller's own user quota, or that of a
// group the caller is in, without privilege, in the XFS layout that every
// file system with quotas answers; unlike Q_GETQUOTA it is no write command,
// so the call does not wait for a frozen file system to thaw. Q_XGETQSTATV says
// which limits are enforced (none needs privilege).
const long LINUX_SYS_QUOTACTL_FD = 443;
const int LINUX_USRQUOTA = 0;
const int LINUX_GRPQUOTA = 1;
const unsigned int LINUX_Q_XGETQUOTA = ('X' << 8) + 3;
const unsigned int LINUX_Q_XGETQSTATV = ('X' << 8) + 8;
// QCMD: a command for one quota type.
constexpr unsigned int LinuxQuotaCommand(unsigned int nCommand, int nType) {
    return (nCommand << 8) | (static_cast<unsigned int>(nType) & 0xFFU);
}

// struct fs_disk_quota: limits and usage in basic blocks of 512 bytes, grace
// timers in seconds since 1970 (0: none running), with 8 more high bits where
// FS_DQ_BIGTIME is set.
struct LinuxDiskQuota {
    int8_t d_version;
    int8_t d_flags;
    uint16_t d_fieldmask;
    uint32_t d_id;
    uint64_t d_blk_hardlimit;
    uint64_t d_blk_softlimit;
    uint64_t d_ino_hardlimit;
    uint64_t d_ino_softlimit;
    uint64_t d_bcount;
    uint64_t d_icount;
    int32_t d_itimer;
    int32_t d_btimer;
    uint16_t d_iwarns;
    uint16_t d_bwarns;
    int8_t d_itimer_hi;
    int8_t d_btimer_hi;
    unsigned char m_abRest[42];  // realtime blocks and padding
};
static_assert(sizeof(LinuxDiskQuota) == 112, "the kernel's struct fs_disk_quota");
const uint16_t LINUX_FS_DQ_BIGTIME = 1U << 15;

// struct fs_quota_statv, of which only the flags are read; qs_version is set
// before the call.
struct LinuxQuotaState {
    int8_t qs_version;
    uint8_t qs_pad1;
    uint16_t qs_flags;
    unsigned char m_abRest[156];
};
static_assert(sizeof(LinuxQuotaState) == 160, "the kernel's struct fs_quota_statv");
const int8_t LINUX_FS_QSTATV_VERSION1 = 1;
const uint16_t LINUX_FS_QUOTA_UDQ_ENFD = 1U << 1;
const uint16_t LINUX_FS_QUOTA_GDQ_ENFD = 1U << 3;
