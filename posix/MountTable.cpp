#include "posix/MountTable.h"

#include <string.h>

#include "system/Platform.h"

namespace {

const size_t MOUNT_TABLE_FIRST = size_t{64} << 10;
const size_t MOUNT_TABLE_LIMIT = size_t{64} << 20;

}  // namespace

CMountTable::~CMountTable() { PlatformFree(m_pchText); }

bool CMountTable::Read(CPosixCalls& rCalls) {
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
    return rCalls.Statx(pszPath, LINUX_STATX_MNT_ID, &stx) == 0 &&
           (stx.stx_mask & LINUX_STATX_MNT_ID) != 0 && stx.stx_mnt_id != 0 &&
           FindMountLine(m_pchText, m_cchText, stx.stx_mnt_id, rLine);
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

bool ReachUpper(CPosixCalls& rCalls, const char* pszUpper, const struct statvfs& stOverlay,
                struct stat& rStat, struct statvfs& rStatvfs) {
    return pszUpper[0] == '/' && rCalls.Stat(pszUpper, &rStat) == 0 && S_ISDIR(rStat.st_mode) &&
           StatvfsRetrying(rCalls, pszUpper, rStatvfs) == 0 && HaveSameTotals(stOverlay, rStatvfs);
}

bool HaveSameTotals(const struct statvfs& st1, const struct statvfs& st2) {
    return st1.f_bsize == st2.f_bsize && st1.f_frsize == st2.f_frsize &&
           st1.f_blocks == st2.f_blocks;
}
