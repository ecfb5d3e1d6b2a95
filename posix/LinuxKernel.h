// The Linux kernel interfaces that the Linux answer uses beyond the C
// library's: statx for a directory's mount id, statmount for a mount's
// options, the file system types it tells apart, a directory's inode flags
// and extent size hint, XFS's geometry, the btrfs ioctls and disk quotas. Declared here rather than
// taken from the kernel's headers, so that every C library builds them (musl has no statx wrapper
// and no kernel headers). tests/LinuxKernelTest.cpp checks each size, offset and number against the
// kernel's headers where they have it; what Debian 12's headers lack is proved by the kernel
// itself: statmount by the tests that use it, the ntfs3 type (which the kernel keeps out of its
// interface headers) by the guest's rows, which hold the magic of each file system they mount
// against its f_type (tests/guest/rows.sh).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/ioctl.h>

// statx(2), reached through syscall(2): only the mount id is asked for, the
// one of /proc/self/mountinfo or the unique one, which grows with each mount
// made and is never given again.
const unsigned int LINUX_STATX_MNT_ID = 0x1000U;         // stx_mnt_id, Linux 5.8 and later
const unsigned int LINUX_STATX_MNT_ID_UNIQUE = 0x4000U;  // the unique one, Linux 6.8 and later
const int LINUX_AT_STATX_DONT_SYNC = 0x4000;             // no round trip to a network server
struct LinuxStatx {
    uint32_t stx_mask;
    unsigned char m_abBefore[140];  // fields the program never reads
    uint64_t stx_mnt_id;
    unsigned char m_abAfter[104];
};
static_assert(offsetof(LinuxStatx, stx_mnt_id) == 144 && sizeof(LinuxStatx) == 256,
              "the kernel's struct statx");

// statmount(2), reached through syscall(2) (the same number on x86-64 and
// arm64): one mount's superblock options by its unique id, with no table to
// read. The options (STATMOUNT_MNT_OPTS) come with Linux 6.11, and are left
// out of the answer where the file system shows none; the superblock's source
// (STATMOUNT_SB_SOURCE) comes later and is given for every mount of a device,
// so its presence says that a missing option text means none.
const long LINUX_NR_STATMOUNT = 457;
const uint64_t LINUX_STATMOUNT_MNT_OPTS = 0x80U;
const uint64_t LINUX_STATMOUNT_SB_SOURCE = 0x200U;
struct LinuxMntIdReq {  // the request's first version, MNT_ID_REQ_SIZE_VER0
    uint32_t size;
    uint32_t spare;
    uint64_t mnt_id;
    uint64_t param;
};
static_assert(sizeof(LinuxMntIdReq) == 24, "the kernel's struct mnt_id_req, first version");
struct LinuxStatmount {  // its fixed part; the strings follow, mnt_opts an offset into them
    uint32_t size;
    uint32_t mnt_opts;
    uint64_t mask;
    unsigned char m_abRest[496];
};
static_assert(sizeof(LinuxStatmount) == 512, "the kernel's struct statmount");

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

// FS_IOC_FSGETXATTR: a file's extended flags and extent size hint (in bytes);
// on XFS, a directory with FS_XFLAG_EXTSZINHERIT gives the hint to the files
// made in it. Needs no privilege.
struct LinuxFsxattr {
    uint32_t fsx_xflags;
    uint32_t fsx_extsize;
    unsigned char m_abRest[20];  // extents, project id, CoW hint
};
static_assert(sizeof(LinuxFsxattr) == 28, "the kernel's struct fsxattr");
const unsigned long LINUX_FS_IOC_FSGETXATTR = _IOR('X', 31, LinuxFsxattr);
const uint32_t LINUX_FS_XFLAG_EXTSIZE = 0x00000800U;
const uint32_t LINUX_FS_XFLAG_EXTSZINHERIT = 0x00001000U;

// XFS_IOC_FSGEOMETRY_V1: the oldest form of XFS's geometry, which every
// kernel answers: the block size, the blocks of an allocation group, the
// inode size. Needs no privilege.
struct LinuxXfsGeometry {
    uint32_t blocksize;
    uint32_t rtextsize;
    uint32_t agblocks;
    unsigned char m_abBefore[12];  // agcount, logblocks, sectsize
    uint32_t inodesize;
    unsigned char m_abRest[84];
};
static_assert(sizeof(LinuxXfsGeometry) == 112, "the kernel's struct xfs_fsop_geom_v1");
const unsigned long LINUX_XFS_IOC_FSGEOMETRY_V1 = _IOR('X', 100, LinuxXfsGeometry);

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
