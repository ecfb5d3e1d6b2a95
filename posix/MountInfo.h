// Reading /proc/self/mountinfo, as far as the store behind a mount goes: the
// superblock's device of a mount, the mount it stands on and where, its file
// system type and options, and an overlay's upper directory. Pure text work
// over a snapshot the caller has read.
#pragma once

#include <stddef.h>
#include <stdint.h>

// One mount's line, its fields still escaped as the kernel writes them
// (a blank as \040): pointers into the snapshot, not terminated.
struct CMountLine {
    uint64_t m_nParentId;         // the mount it is mounted on (second field)
    const char* m_pchMountPoint;  // where, as the kernel writes it (fifth field)
    size_t m_cchMountPoint;
    const char* m_pchDevice;  // "major:minor" of the superblock (third field)
    size_t m_cchDevice;
    const char* m_pchType;  // the file system type, after the " - " separator
    size_t m_cchType;
    const char* m_pchSource;  // what was mounted ("host:/path" for NFS)
    size_t m_cchSource;
    const char* m_pchOptions;  // the superblock's options (the last field)
    size_t m_cchOptions;
};

// The line of mount nMountId (its first field) in the snapshot; false when
// there is none, or when that line does not have the fields of a mount.
bool FindMountLine(const char* pchText, size_t cchText, uint64_t nMountId, CMountLine& rLine);

// Whether the mount is of the given file system type ("overlay").
bool IsMountType(const CMountLine& line, const char* pszType);

// Whether comma-separated options hold either option whole ("shutdown", not
// "noshutdown" nor "shutdown=1"), in one pass over them; HasSuperOption, the
// superblock's options of a mount's line.
bool HasOption(const char* pchOptions, size_t cchOptions, const char* pszOption1,
               const char* pszOption2 = nullptr);
bool HasSuperOption(const CMountLine& line, const char* pszOption1,
                    const char* pszOption2 = nullptr);

// The field's text with the kernel's octal escapes decoded (\040 a blank,
// \134 a backslash), zero-terminated into szOut: its length, or -1 where it
// does not fit in cbOut.
long DecodeMountText(const char* pchText, size_t cchText, char* szOut, size_t cbOut);

// The value of the super option "pszKey=..." (pszKey with its "="), decoded
// as DecodeMountText does into szOut: its length, or -1 where the options
// have no such option or its value does not fit. Options are separated by
// commas; a comma inside a value is escaped (\054), so the raw text splits
// safely.
long DecodeSuperOption(const CMountLine& line, const char* pszKey, char* szOut, size_t cbOut);

// An overlay's upper directory, decoded into szPath: first the kernel's octal
// escapes (\040 a blank, \054 a comma, \134 a backslash), then overlay's own
// backslash escapes (\, a comma), so that a\134\054b=c\040d/u reads a,b=c d/u.
// False when the options name no upper directory (a read-only overlay), or
// when it does not fit in cbPath with its terminating zero.
bool GetOverlayUpperDir(const CMountLine& line, char* szPath, size_t cbPath);
