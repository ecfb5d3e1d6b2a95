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

    // Reads the table into the caller's block where it fits there (no
    // allocation at all), else into the platform's heap, in a larger block
    // while it fills the block, up to 64 MiB; false when it cannot be read or is
    // larger. No memory for it ends the process with ERROR_NOT_ENOUGH_MEMORY:
    // a table that could not be had must not be taken as an answer.
    bool Read(CPosixCalls& rCalls, char* pchFirst = nullptr, size_t cbFirst = 0);

    // The line of the mount that holds the directory (statx's mount id);
    // false when the kernel gives no mount id or the table no such line.
    bool FindMountOf(CPosixCalls& rCalls, const char* pszPath, CMountLine& rLine) const;
    // The line of the mount with that id; false where there is none.
    bool FindMount(uint64_t nMountId, CMountLine& rLine) const;

private:
    char* m_pchText = nullptr;
    size_t m_cchText = 0;
    bool m_bOnHeap = false;
};

// Where an overlay keeps what is written to it: its upper directory, decoded
// from the mount's options into a block of the platform's heap that the
// caller frees with PlatformFree (no memory ends the process, as above); null
// for a mount that is no overlay, or an overlay without an upper directory (a
// read-only one).
char* GetOverlayUpper(const CMountLine& line);

// What the path of an overlay's upper directory is known to lead to. The
// overlay names its upper directory by the path it was given; that path may
// since lead elsewhere (a container's host path, a mount made over it).
enum NUpperProof {
    UpperNone,        // no overlay, or one without an upper directory (read-only)
    UpperOutOfReach,  // not reached as the upper: the overlay's own figures stand
    UpperUnproven,    // a directory of the overlay's totals, not shown to be its upper
    UpperProven,      // the upper's file system, as far as the kernel shows
};

// The one rule for an overlay's upper directory, for the room and for the
// store alike.
// - Out of reach: the overlay is stacked MAX_OVERLAY_DEPTH deep, or its path
//   is not absolute, not a directory, or on a file system whose totals
//   (block size, fragment size, blocks) are not the overlay's: statfs of an
//   overlay passes its upper's figures through (fs/overlayfs/super.c,
//   ovl_statfs), and a file system's totals do not change as it is written.
// - Proven: with the overlay's totals, and the mount that holds the path is
//   older than the overlay (statx's unique mount ids, which grow with each
//   mount made, Linux 6.8 and later): the overlay found its upper through
//   that mount when it was mounted.
// - Unproven otherwise: equal totals are no proof (two tmpfs of one size),
//   and a mount made after the overlay (one mounted over the upper's mount
//   point) cannot be where the overlay found its upper.
class COverlayUpper {
public:
    COverlayUpper() = default;
    ~COverlayUpper();
    COverlayUpper(const COverlayUpper&) = delete;
    COverlayUpper& operator=(const COverlayUpper&) = delete;

    // Of the mount of line, asked at pszOverlay with its statvfs, nDepth
    // overlays deep.
    NUpperProof Find(CPosixCalls& rCalls, const CMountLine& line, const char* pszOverlay,
                     const struct statvfs& stOverlay, int nDepth);

    // Where reached (not out of reach): the upper's path, stat and statvfs.
    const char* GetPath() const { return m_pszPath; }
    const struct stat& GetStat() const { return m_stUpper; }
    const struct statvfs& GetStatvfs() const { return m_stvUpper; }

    // Where unproven because the mount that holds the path was made after the
    // overlay on top of another mount at the same mount point: that other
    // mount's line, the one the path led to before. False otherwise.
    bool FindCoveredMount(CPosixCalls& rCalls, const CMountTable& table, CMountLine& rLine) const;

private:
    char* m_pszPath = nullptr;
    struct stat m_stUpper = {};
    struct statvfs m_stvUpper = {};
    bool m_bMountedAfter = false;  // the path's mount was made after the overlay
};

// Overlays stacked deeper than this are not followed to their upper
// directories: they are known by their own figures.
const int MAX_OVERLAY_DEPTH = 8;

// The totals of a file system that writes do not change: block size,
// fragment size, blocks (not inodes, which XFS adds as it fills).
bool HaveSameTotals(const struct statvfs& st1, const struct statvfs& st2);
