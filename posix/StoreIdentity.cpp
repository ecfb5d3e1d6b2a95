#include "posix/StoreIdentity.h"

#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "posix/MountTable.h"
#include "system/Platform.h"

namespace {

// What tells a directory's store from another's, as far as it was learnt.
struct CStoreIdentity {
    dev_t m_nDevice;            // the directory's st_dev
    char m_szSuperblock[32];    // "major:minor" of its mount's superblock
    bool m_bByTotals;           // an overlay whose upper directory is not known
    struct statvfs m_stTotals;  // where m_bByTotals: the overlay's, which are its upper's
};

bool CopySuperblock(const CMountLine& line, CStoreIdentity& rIdentity) {
    if (line.m_cchDevice >= sizeof rIdentity.m_szSuperblock) return false;
    memcpy(rIdentity.m_szSuperblock, line.m_pchDevice, line.m_cchDevice);
    rIdentity.m_szSuperblock[line.m_cchDevice] = '\0';
    return true;
}

// The store of a directory: its device and its mount's superblock; for an
// overlay, its upper directory's store where COverlayUpper proves it, the
// superblock beneath a mount made over the upper's path after the overlay,
// or else the overlay's totals. False where anything cannot be read.
bool IdentifyStore(CPosixCalls& rCalls, const CMountTable& table, const char* pszPath,
                   const struct stat& st, const struct statvfs& stv, int nDepth,
                   CStoreIdentity& rIdentity) {
    rIdentity.m_nDevice = st.st_dev;
    rIdentity.m_bByTotals = false;
    rIdentity.m_stTotals = stv;
    CMountLine line;
    if (!table.FindMountOf(rCalls, pszPath, line) || !CopySuperblock(line, rIdentity)) {
        return false;
    }
    COverlayUpper upper;
    switch (upper.Find(rCalls, line, pszPath, stv, nDepth)) {
        // An overlay without an upper directory is read-only and a store of its own.
        case UpperNone:
            return true;
        case UpperProven:
            return IdentifyStore(rCalls, table, upper.GetPath(), upper.GetStat(),
                                 upper.GetStatvfs(), nDepth + 1, rIdentity);
        case UpperUnproven: {
            CMountLine lineCovered;
            if (upper.FindCoveredMount(rCalls, table, lineCovered)) {
                return CopySuperblock(lineCovered, rIdentity);
            }
            break;
        }
        case UpperOutOfReach:
            break;
    }
    rIdentity.m_bByTotals = true;
    return true;
}

}  // namespace

int IsSameStore(CPosixCalls& rCalls, const char* pszPath1, const char* pszPath2) {
    struct stat st1, st2;
    if (rCalls.Stat(pszPath1, &st1) != 0 || rCalls.Stat(pszPath2, &st2) != 0 ||
        st1.st_dev == st2.st_dev) {
        return 1;
    }
    struct statvfs stv1, stv2;
    if (StatvfsRetrying(rCalls, pszPath1, stv1) != 0 ||
        StatvfsRetrying(rCalls, pszPath2, stv2) != 0) {
        return 1;
    }
    CMountTable table;
    CStoreIdentity id1, id2;
    if (!table.Read(rCalls) || !IdentifyStore(rCalls, table, pszPath1, st1, stv1, 0, id1) ||
        !IdentifyStore(rCalls, table, pszPath2, st2, stv2, 0, id2)) {
        return 1;
    }
    if (id1.m_nDevice == id2.m_nDevice) return 1;
    if (id1.m_bByTotals || id2.m_bByTotals) {
        return HaveSameTotals(id1.m_stTotals, id2.m_stTotals) ? 1 : 0;
    }
    return strcmp(id1.m_szSuperblock, id2.m_szSuperblock) == 0 ? 1 : 0;
}
