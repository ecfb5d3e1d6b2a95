// Whether two directories draw on one store of free space, decided by what
// their file systems are, never by their free counts, which any write beside
// the check changes.
#pragma once

#include "posix/PosixCalls.h"

// 1 when the two POSIX paths lie on one device, on mounts of one superblock
// (bind mounts, btrfs subvolumes), or when one is an overlay whose upper
// directory is on the other's store (COverlayUpper, MountTable.h, proves
// it). An overlay whose upper's path now leads through a mount made after it
// over another mount at the same mount point has its upper on that other
// mount. Of an overlay whose upper is otherwise not proven (a container, a
// path that leads elsewhere), only its totals (block size, fragment size,
// blocks) are known: 1 when they equal the other's. Where any of it cannot be
// read, 1 too, so that each must hold the sum. 0 otherwise.
int IsSameStore(CPosixCalls& rCalls, const char* pszPath1, const char* pszPath2);
