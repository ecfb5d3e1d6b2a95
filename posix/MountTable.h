// The kernel's table of this process's mounts (/proc/self/mountinfo), read
// whole at one moment, and what it tells of a directory: its mount's line and,
// for an overlay, the upper directory that takes its writes.
#pragma once

#include <stddef.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "posix/MountInfo.h"
#include "posix/PosixCalls.h"

class CMountTable {
public:
    CMountTable() = default;
    ~CMountTable();
    CMountTable(const CMountTable&) = delete;
    CMountTable& operator=(const CMountTable&) = delete;

    // Reads the table into the platform's heap, in a larger block while it
    // fills the block, up to 64 MiB; false when it cannot be read or is
    // larger. No memory for it ends the process with ERROR_NOT_ENOUGH_MEMORY:
    // a table that could not be had must not be taken as an answer.
    bool Read(CPosixCalls& rCalls);

    // The line of the mount that holds the directory (statx's mount id);
    // false when the kernel gives no mount id or the table no such line.
    bool FindMountOf(CPosixCalls& rCalls, const char* pszPath, CMountLine& rLine) const;

private:
    char* m_pchText = nullptr;
    size_t m_cchText = 0;
};

// Where an overlay keeps what is written to it: its upper directory, decoded
// from the mount's options into a block of the platform's heap that the
// caller frees with PlatformFree (no memory ends the process, as above); null
// for a mount that is no overlay, or an overlay without an upper directory (a
// read-only one).
char* GetOverlayUpper(const CMountLine& line);

// Overlays stacked deeper than this are not followed to their upper
// directories: they are known by their own figures.
const int MAX_OVERLAY_DEPTH = 8;

// The upper directory counts only where it can be reached as itself: an
// absolute path to a directory whose file system has the overlay's totals
// (block size, fragment size, blocks: the overlay reports its upper's).
// Elsewhere (a container, a path covered by another mount) it is out of
// reach. On success rStat and rStatvfs describe the upper directory.
bool ReachUpper(CPosixCalls& rCalls, const char* pszUpper, const struct statvfs& stOverlay,
                struct stat& rStat, struct statvfs& rStatvfs);

// The totals of a file system that writes do not change: block size,
// fragment size, blocks (not inodes, which XFS adds as it fills).
bool HaveSameTotals(const struct statvfs& st1, const struct statvfs& st2);
