// Whether two directories draw on one store of free space, decided by what
// their file systems are, never by their free counts, which any write beside
// the check changes.
#pragma once

#include "posix/PosixCalls.h"

// 1 when the two POSIX paths lie on one device, on mounts of one superblock
// (bind mounts, btrfs subvolumes), or when one is an overlay whose upper
// directory is on the other's store; where an overlay's upper directory
// cannot be reached (a container), when the overlay's totals (block size,
// fragment size, blocks) equal the other's. Where any of it cannot be read,
// 1 too, so that each must hold the sum. 0 otherwise.
int IsSameStore(CPosixCalls& rCalls, const char* pszPath1, const char* pszPath2);
