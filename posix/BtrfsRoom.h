// What btrfs itself allows a write in a directory, beyond the free counts.
#pragma once

#include <stdint.h>

#include "posix/PosixCalls.h"

// The bytes a new file in the directory may take on btrfs, where the file
// system's free counts say nFsRoom (df's Avail):
// - none in a subvolume or snapshot flagged read-only (BTRFS_IOC_GET_SUBVOL_INFO,
//   which gives the subvolume's id too; btrfs subvolume snapshot -r and
//   btrfs property set SV ro true make one: snapper, btrbk, Timeshift),
//   nor where the metadata space can take no new file (BtrfsCanMakeFile,
//   BtrfsMetadata.h), counting what new metadata chunks of its profile can
//   hold (BtrfsProfile.h) where the free metadata alone is too little
//   (where the devices do not read, that is not known, and no file is
//   refused for it);
// - else the data chunks' room (/sys/fs/btrfs/UUID/allocation/data/: what
//   they hold less what is used, reserved or promised to writes in flight,
//   and less the superblock copies kept out of them, bytes_readonly, which
//   statfs counts as free: the copy at 256 GiB on every btrfs above that
//   size; what is pinned is room, since btrfs commits to win it back before
//   it refuses a write) and what new data chunks can hold over the devices'
//   unallocated space (BTRFS_IOC_DEV_INFO) by the data profile's rule
//   (BTRFS_IOC_SPACE_INFO, BtrfsProfile.h). That is more than statfs tells
//   on devices of uneven sizes (raid1 over 1 GiB, 300 MB and 300 MB: 354 MB
//   where df tells 220 MB) or a raid1 mounted degraded (new chunks are single
//   there, on the devices that are present). Where the metadata needs a new
//   chunk for the file, new data chunks are not counted. Where the devices
//   or profiles do not read, nFsRoom less the superblock copies; where the
//   data figures do not read either (mixed chunks), nFsRoom;
// - no more than the level-0 quota group of the directory's subvolume leaves
//   (QuotaGroupRoom and LargestFileInQuota, BtrfsQuota.h), as sysfs shows it
//   (Linux 5.9 and later). Groups of higher levels, which can bound several
//   subvolumes together, are not read.
// A directory the caller cannot open (mode 0733) is read through the nearest
// folder above it in its subvolume, up to the subvolume's root; where none
// opens, access(2) still tells a read-only subvolume (btrfs answers EROFS
// before it looks at permissions: btrfs_permission, fs/btrfs/inode.c), and
// otherwise nFsRoom stands. nFsRoom too where nothing of it can be read (an
// older kernel, no sysfs). Nothing needs privilege, and nothing is synced:
// the reservations stand for writes not yet counted.
uint64_t GetBtrfsRoom(CPosixCalls& rCalls, const char* pszPath, uint64_t nFsRoom);
