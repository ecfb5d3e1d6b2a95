/*
 * Reads the mount table once, then ties paths to its lines and judges whether an overlay's upper
 * path still leads where the overlay found it. CMountTable::Read must succeed before any lookup,
 * and the lines found point into its text, so they are valid only while the table and any block
 * lent to it last. COverlayUpper::Find records the path, its figures and the order of the two
 * mounts; FindCoveredMount relies on that record and is asked after it.
 */
#include "posix/MountTable.h"

#include <string.h>

#include "system/Platform.h"

namespace {

const size_t MOUNT_TABLE_FIRST = size_t{64} << 10;
const size_t MOUNT_TABLE_LIMIT = size_t{64} << 20;

}  // namespace

CMountTable::~CMountTable() {
    // The text may lie in the caller's block, which is not this object's to free.
    if (m_bOnHeap) PlatformFree(m_pchText);
}

bool CMountTable::Read(CPosixCalls& rCalls, char* pchFirst, size_t cbFirst) {
    if (pchFirst != nullptr) {
        ssize_t cchFirst = rCalls.ReadFile("/proc/self/mountinfo", pchFirst, cbFirst);
        if (cchFirst < 0) return false;
        // A full block cannot be told from a cut table, so even an exact fit goes on to the heap.
        if (static_cast<size_t>(cchFirst) < cbFirst) {
            m_pchText = pchFirst;
            m_cchText = static_cast<size_t>(cchFirst);
            return true;
        }
    }
    m_bOnHeap = true;
    // Doubling from 64 KiB to 64 MiB makes at most 11 reads. The old block is freed before the
    // next is allocated, since its partial text is not reused.
    for (size_t cbBuffer = MOUNT_TABLE_FIRST; cbBuffer <= MOUNT_TABLE_LIMIT; cbBuffer *= 2) {
        PlatformFree(m_pchText);
        m_pchText = static_cast<char*>(PlatformAllocOrEnd(cbBuffer));
        ssize_t cchRead = rCalls.ReadFile("/proc/self/mountinfo", m_pchText, cbBuffer);
        if (cchRead < 0) return false;
        // A table that fills the block may go on: read it again, whole.
        if (static_cast<size_t>(cchRead) < cbBuffer) {
            m_cchText = static_cast<size_t>(cchRead);
            return true;
        }
    }
    return false;
}

bool CMountTable::FindMountOf(CPosixCalls& rCalls, const char* pszPath, CMountLine& rLine) const {
    LinuxStatx stx;
    // A successful call may still leave the id out, so the mask is checked before stx_mnt_id is
    // used.
    return rCalls.Statx(pszPath, LINUX_STATX_MNT_ID, &stx) == 0 &&
           (stx.stx_mask & LINUX_STATX_MNT_ID) != 0 && stx.stx_mnt_id != 0 &&
           FindMountLine(m_pchText, m_cchText, stx.stx_mnt_id, rLine);
}

bool CMountTable::FindMount(uint64_t nMountId, CMountLine& rLine) const {
    return FindMountLine(m_pchText, m_cchText, nMountId, rLine);
}

char* GetOverlayUpper(const CMountLine& line) {
    if (!IsMountType(line, "overlay")) return nullptr;
    // Decoding never lengthens the text.
    size_t cbPath = line.m_cchOptions + 1;
    char* pszUpper = static_cast<char*>(PlatformAllocOrEnd(cbPath));
    if (!GetOverlayUpperDir(line, pszUpper, cbPath)) {
        PlatformFree(pszUpper);
        return nullptr;
    }
    return pszUpper;
}

bool HaveSameTotals(const struct statvfs& st1, const struct statvfs& st2) {
    return st1.f_bsize == st2.f_bsize && st1.f_frsize == st2.f_frsize &&
           st1.f_blocks == st2.f_blocks;
}

namespace {

// The unique id of the mount that holds the path (Linux 6.8 and later); 0
// where the kernel gives none.
uint64_t UniqueMountIdOf(CPosixCalls& rCalls, const char* pszPath) {
    LinuxStatx stx;
    if (rCalls.Statx(pszPath, LINUX_STATX_MNT_ID_UNIQUE, &stx) != 0 ||
        (stx.stx_mask & LINUX_STATX_MNT_ID_UNIQUE) == 0) {
        return 0;
    }
    return stx.stx_mnt_id;
}

}  // namespace

COverlayUpper::~COverlayUpper() { PlatformFree(m_pszPath); }

NUpperProof COverlayUpper::Find(CPosixCalls& rCalls, const CMountLine& line, const char* pszOverlay,
                                const struct statvfs& stOverlay, int nDepth) {
    m_pszPath = GetOverlayUpper(line);
    if (m_pszPath == nullptr) return UpperNone;
    // The tests run in order, each relying on those before it: the depth and the absolute path are
    // settled without a system call, and the totals are compared only once statvfs has filled
    // m_stvUpper.
    if (nDepth >= MAX_OVERLAY_DEPTH || m_pszPath[0] != '/' ||
        rCalls.Stat(m_pszPath, &m_stUpper) != 0 || !S_ISDIR(m_stUpper.st_mode) ||
        StatvfsRetrying(rCalls, m_pszPath, m_stvUpper) != 0 ||
        !HaveSameTotals(stOverlay, m_stvUpper)) {
        return UpperOutOfReach;
    }
    uint64_t nOverlayMount = UniqueMountIdOf(rCalls, pszOverlay);
    uint64_t nUpperMount = nOverlayMount != 0 ? UniqueMountIdOf(rCalls, m_pszPath) : 0;
    // Without both ids the order of the mounts is unknown; m_bMountedAfter stays false, so
    // FindCoveredMount finds nothing.
    if (nUpperMount == 0) return UpperUnproven;
    // With overlay id 120, an upper mount of id 90 was there first and is proven, while one of id
    // 150 came later and is not.
    m_bMountedAfter = nUpperMount > nOverlayMount;
    return m_bMountedAfter ? UpperUnproven : UpperProven;
}

bool COverlayUpper::FindCoveredMount(CPosixCalls& rCalls, const CMountTable& table,
                                     CMountLine& rLine) const {
    CMountLine lineTop;
    // A mount made over another at the same place has the covered one as its parent, with an equal
    // mount point. For a mount at /data whose parent is at /, the mount points differ and the
    // answer is false, though rLine then already holds the parent's line. Both texts are still
    // escaped, so they compare byte for byte.
    return m_bMountedAfter && table.FindMountOf(rCalls, m_pszPath, lineTop) &&
           table.FindMount(lineTop.m_nParentId, rLine) &&
           rLine.m_cchMountPoint == lineTop.m_cchMountPoint &&
           memcmp(rLine.m_pchMountPoint, lineTop.m_pchMountPoint, lineTop.m_cchMountPoint) == 0;
}
