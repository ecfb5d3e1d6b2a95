// What btrfs itself allows a write in a directory, beyond the free counts.
#pragma once

#include <stdint.h>

#include "posix/PosixCalls.h"

// The bytes a new file in the directory may take on btrfs, where the file
// system's free counts say nFsRoom: none in a subvolume or snapshot flagged
// read-only, nor where the metadata space can take no new file
// (BtrfsMetadata.h); else the data chunks' room and what new data chunks can
// hold over the devices' unallocated space by the data profile's rule
// (BtrfsProfile.h), which may be more than statfs tells on devices of
// uneven sizes or a file system mounted degraded; no more than the level-0
// quota group of the directory's subvolume leaves (QuotaGroupRoom), as
// sysfs shows it (Linux 5.9 and later). A directory the caller cannot open
// is read through the nearest folder above it in its subvolume; where none
// opens, access(2) still tells a read-only subvolume. nFsRoom where nothing
// of it can be read (an older kernel, no sysfs, a directory the caller
// cannot open whose subvolume has no folder the caller can);
// less the superblock copies in the data chunks where only the devices do
// not read. Groups of higher levels are not read. Nothing needs privilege,
// and nothing is synced: the reservations stand for writes not yet counted.
uint64_t GetBtrfsRoom(CPosixCalls& rCalls, const char* pszPath, uint64_t nFsRoom);
