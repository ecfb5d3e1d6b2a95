// What btrfs itself allows a write in a directory, beyond the free counts.
#pragma once

#include <stdint.h>

#include "posix/PosixCalls.h"

// The bytes a new file in the directory may take on btrfs: none in a
// subvolume or snapshot flagged read-only, nor where the metadata space can
// take no new file (BtrfsMetadata.h); no more than the level-0 quota
// group of the directory's subvolume leaves (QuotaGroupRoom), as sysfs shows
// it (Linux 5.9 and later). 2^64 - 1 where nothing bounds it or it cannot be
// read: no quotas, an older kernel, a directory the caller cannot open.
// Groups of higher levels are not read. Nothing needs privilege, and nothing
// is synced: the reservations stand for writes not yet counted.
uint64_t GetBtrfsRoom(CPosixCalls& rCalls, const char* pszPath);
