#include "posix/PosixSystem.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "posix/BtrfsQuota.h"
#include "posix/MountInfo.h"
#include "support/Support.h"

namespace {

// How long a message waits, in all, for room to be written.
const long MESSAGE_WAIT_MS = 1000;

// How often statvfs is called for one query while it is interrupted.
const int STATVFS_TRIES = 64;

// Maps a Windows path to a POSIX one into szPath; false when it does not fit.
bool ToPosixPath(const char* pszWindowsPath, char* szPath, size_t cbPath) {
    const char* pszSrc = pszWindowsPath;
    if (pszSrc[0] != '\0' && pszSrc[1] == ':') pszSrc += 2;
    size_t nLen = strlen(pszSrc);
    if (nLen >= cbPath) return false;
    for (size_t i = 0; i <= nLen; ++i) szPath[i] = pszSrc[i] == '\\' ? '/' : pszSrc[i];
    return true;
}

// Milliseconds from a start time on the monotonic clock.
long ElapsedMilliseconds(const struct timespec& tsStart) {
    struct timespec tsNow;
    clock_gettime(CLOCK_MONOTONIC, &tsNow);
    return (tsNow.tv_sec - tsStart.tv_sec) * 1000L + (tsNow.tv_nsec - tsStart.tv_nsec) / 1000000L;
}

// The totals of a file system that writes do not change: block size,
// fragment size, blocks (not inodes, which XFS adds as it fills).
bool HaveSameTotals(const struct statvfs& st1, const struct statvfs& st2) {
    return st1.f_bsize == st2.f_bsize && st1.f_frsize == st2.f_frsize &&
           st1.f_blocks == st2.f_blocks;
}

// Appends the decimal digits of nValue at pch; returns the end.
char* AppendDecimal(char* pch, uint64_t nValue) {
    char achDigits[20];
    int nDigits = 0;
    do {
        achDigits[nDigits++] = static_cast<char>('0' + nValue % 10);
        nValue /= 10;
    } while (nValue != 0);
    while (nDigits > 0) *pch++ = achDigits[--nDigits];
    return pch;
}

// The largest mount table read whole; a larger one is not read.
const size_t MOUNT_TABLE_LIMIT = size_t{64} << 20;

}  // namespace

uint64_t WritableFreeBytes(const struct statvfs& rStat) {
    if ((rStat.f_flag & ST_RDONLY) != 0) return 0;
    if (rStat.f_files > 0 && rStat.f_favail == 0) return 0;
    return SaturatingMultiply(rStat.f_bavail, rStat.f_frsize);
}

// What tells a directory's store from another's, as far as it was learnt.
struct CPosixSystem::CStoreIdentity {
    dev_t m_nDevice;            // the directory's st_dev
    char m_szSuperblock[32];    // "major:minor" of its mount's superblock
    bool m_bByTotals;           // an overlay whose upper directory is out of reach
    struct statvfs m_stTotals;  // where m_bByTotals: the overlay's, which are its upper's
};

// The mount table as read at one moment, on the heap (it can be large); the
// heap is the C library's, outside the framework's allocator.
class CPosixSystem::CMountSnapshot {
public:
    CMountSnapshot() = default;
    CMountSnapshot(const CMountSnapshot&) = delete;
    CMountSnapshot& operator=(const CMountSnapshot&) = delete;
    ~CMountSnapshot() { free(m_pchText); }

    char* m_pchText = nullptr;
    size_t m_cchText = 0;
};

DWORD Win32ErrorFromErrno(int nErrno) {
    switch (nErrno) {
        case ENOENT:
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ELOOP:
            return ERROR_BAD_PATHNAME;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EIO:
            return ERROR_READ_FAULT;
        case ENODEV:
        case ENXIO:
        case ENOMEDIUM:
        case ENOTCONN:
        case ESTALE:
            return ERROR_NOT_READY;
        case ENOSYS:
        case EOVERFLOW:
            return ERROR_NOT_SUPPORTED;
        case EINVAL:
        case EFAULT:
            return ERROR_INVALID_PARAMETER;
        default:
            return ERROR_GEN_FAILURE;
    }
}

CPosixSystem::CPosixSystem(CPosixCalls& rCalls) : m_rCalls(rCalls) {}

namespace {
CPosixSystem g_system;
}  // namespace

CSystem& PlatformSystem() { return g_system; }

void CPosixSystem::PrepareProcess() {}

// statvfs of a POSIX path. An interrupted call is tried again, but only so
// often: a file system that answers EINTR every time must not keep the
// program spinning. 0, or the errno value of the last try.
int CPosixSystem::StatvfsRetrying(const char* pszPath, struct statvfs& rStat) {
    int nResult = m_rCalls.Statvfs(pszPath, &rStat);
    for (int nRetry = 1; nResult != 0 && errno == EINTR && nRetry < STATVFS_TRIES; ++nRetry) {
        nResult = m_rCalls.Statvfs(pszPath, &rStat);
    }
    return nResult == 0 ? 0 : errno;
}

DWORD CPosixSystem::GetFreeBytes(const char* pszDir, uint64_t& nFreeBytes) {
    nFreeBytes = 0;
    char szPath[4096];
    if (!ToPosixPath(pszDir, szPath, sizeof szPath)) return ERROR_FILENAME_EXCED_RANGE;
    struct statvfs st;
    int nErrno = StatvfsRetrying(szPath, st);
    if (nErrno != 0) return Win32ErrorFromErrno(nErrno);
    // A file has no room of its own: a target that exists but is not a
    // directory is answered as a missing one. (Where stat fails although
    // statvfs worked, the free space found is taken as it is.)
    struct stat stTarget;
    if (m_rCalls.Stat(szPath, &stTarget) == 0 && !S_ISDIR(stTarget.st_mode)) {
        return ERROR_PATH_NOT_FOUND;
    }
    nFreeBytes = WritableFreeBytes(st);
    if (nFreeBytes > 0) {
        uint64_t nQuotaRoom = GetQuotaGroupRoom(szPath);
        if (nQuotaRoom < nFreeBytes) nFreeBytes = nQuotaRoom;
    }
    return ERROR_SUCCESS;
}

// The room left by the level-0 quota group of the btrfs subvolume that holds
// the directory, read without privilege: the file system's UUID and the
// subvolume's id from two ioctls, the figures from sysfs (Linux 5.9 and
// later). 2^64 - 1 where there is no such group or any of it cannot be read
// (no btrfs, quotas off, an older kernel). Groups of higher levels are not
// read. Nothing is synced: the reservations stand for writes not yet counted.
uint64_t CPosixSystem::GetQuotaGroupRoom(const char* pszPath) {
    struct statfs stFs;
    if (m_rCalls.Statfs(pszPath, &stFs) != 0 ||
        static_cast<unsigned long>(stFs.f_type) != LINUX_BTRFS_SUPER_MAGIC) {
        return UINT64_MAX;
    }
    LinuxBtrfsFsInfo fsInfo;
    memset(&fsInfo, 0, sizeof fsInfo);
    LinuxBtrfsSubvolInfo subvolInfo;
    memset(&subvolInfo, 0, sizeof subvolInfo);
    // The subvolume ioctl answers 1, not 0, for any subvolume but the top
    // level: only -1 is a failure.
    if (m_rCalls.IoctlDirectory(pszPath, LINUX_BTRFS_IOC_FS_INFO, &fsInfo) == -1 ||
        m_rCalls.IoctlDirectory(pszPath, LINUX_BTRFS_IOC_GET_SUBVOL_INFO, &subvolInfo) == -1) {
        return UINT64_MAX;
    }

    // /sys/fs/btrfs/xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx/qgroups/0_ID/NAME
    static const char HEX[] = "0123456789abcdef";
    char szFile[128] = "/sys/fs/btrfs/";
    char* pch = szFile + strlen(szFile);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) *pch++ = '-';
        *pch++ = HEX[fsInfo.fsid[i] >> 4];
        *pch++ = HEX[fsInfo.fsid[i] & 15];
    }
    static const char QGROUPS[] = "/qgroups/0_";
    memcpy(pch, QGROUPS, sizeof QGROUPS - 1);
    pch = AppendDecimal(pch + sizeof QGROUPS - 1, subvolInfo.treeid);
    *pch++ = '/';

    CQuotaGroupFigures figures;
    const struct {
        const char* pszName;
        uint64_t* pnValue;
    } arrFigures[] = {
        {"limit_flags", &figures.m_nLimitFlags},
        {"max_referenced", &figures.m_nMaxReferenced},
        {"referenced", &figures.m_nReferenced},
        {"max_exclusive", &figures.m_nMaxExclusive},
        {"exclusive", &figures.m_nExclusive},
        {"rsv_data", &figures.m_nReservedData},
        {"rsv_meta_pertrans", &figures.m_nReservedMetaPerTrans},
        {"rsv_meta_prealloc", &figures.m_nReservedMetaPrealloc},
    };
    for (const auto& figure : arrFigures) {
        size_t cchName = strlen(figure.pszName);
        memcpy(pch, figure.pszName, cchName + 1);
        char achValue[32];
        ssize_t cchValue = m_rCalls.ReadFile(szFile, achValue, sizeof achValue);
        if (cchValue < 0 ||
            !ReadSysfsNumber(achValue, static_cast<size_t>(cchValue), *figure.pnValue)) {
            return UINT64_MAX;
        }
        // Without a bound there is nothing more to read.
        if (figure.pnValue == &figures.m_nLimitFlags &&
            (figures.m_nLimitFlags & (QUOTA_LIMIT_REFERENCED | QUOTA_LIMIT_EXCLUSIVE)) == 0) {
            return UINT64_MAX;
        }
    }
    return QuotaGroupRoom(figures);
}

// Every drive letter names the one tree here, so the letters say nothing about
// where the free space is. Store identity comes from what the file systems
// are, never from their free counts, which any write beside the check
// changes. Where something cannot be read the two are one store, so that
// each must hold the sum.
int CPosixSystem::IsSameVolume(const char* pszDir1, const char* pszDir2) {
    char szPath1[4096], szPath2[4096];
    struct stat st1, st2;
    if (!ToPosixPath(pszDir1, szPath1, sizeof szPath1) ||
        !ToPosixPath(pszDir2, szPath2, sizeof szPath2) || m_rCalls.Stat(szPath1, &st1) != 0 ||
        m_rCalls.Stat(szPath2, &st2) != 0 || st1.st_dev == st2.st_dev) {
        return 1;
    }
    struct statvfs stv1, stv2;
    if (StatvfsRetrying(szPath1, stv1) != 0 || StatvfsRetrying(szPath2, stv2) != 0) return 1;

    CMountSnapshot snapshot;
    CStoreIdentity id1, id2;
    if (!ReadMountSnapshot(snapshot) || !IdentifyStore(szPath1, st1, stv1, snapshot, 0, id1) ||
        !IdentifyStore(szPath2, st2, stv2, snapshot, 0, id2)) {
        return 1;
    }
    if (id1.m_nDevice == id2.m_nDevice) return 1;
    if (id1.m_bByTotals || id2.m_bByTotals) {
        return HaveSameTotals(id1.m_stTotals, id2.m_stTotals) ? 1 : 0;
    }
    return strcmp(id1.m_szSuperblock, id2.m_szSuperblock) == 0 ? 1 : 0;
}

// /proc/self/mountinfo, whole, in one snapshot (read again into a larger
// buffer while it fills the buffer).
bool CPosixSystem::ReadMountSnapshot(CMountSnapshot& rSnapshot) {
    for (size_t cbBuffer = size_t{64} << 10; cbBuffer <= MOUNT_TABLE_LIMIT; cbBuffer *= 2) {
        free(rSnapshot.m_pchText);
        rSnapshot.m_pchText = static_cast<char*>(malloc(cbBuffer));
        if (rSnapshot.m_pchText == nullptr) return false;
        ssize_t cchRead = m_rCalls.ReadFile("/proc/self/mountinfo", rSnapshot.m_pchText, cbBuffer);
        if (cchRead < 0) return false;
        if (static_cast<size_t>(cchRead) < cbBuffer) {
            rSnapshot.m_cchText = static_cast<size_t>(cchRead);
            return true;
        }
    }
    return false;
}

// The store of a directory: its device and its mount's superblock; for an
// overlay, those of its upper directory, which holds whatever is written to
// it. A path names the upper only where its file system's totals are the
// overlay's own (which are its upper's): otherwise the path is covered by
// another file system or gone, as inside a container, and the overlay is
// known by its totals alone. False where anything cannot be read.
bool CPosixSystem::IdentifyStore(const char* pszPath, const struct stat& st,
                                 const struct statvfs& stv, const CMountSnapshot& snapshot,
                                 int nDepth, CStoreIdentity& rIdentity) {
    rIdentity.m_nDevice = st.st_dev;
    rIdentity.m_bByTotals = false;
    rIdentity.m_stTotals = stv;
    LinuxStatx stx;
    CMountLine line;
    if (m_rCalls.Statx(pszPath, LINUX_STATX_MNT_ID, &stx) != 0 ||
        (stx.stx_mask & LINUX_STATX_MNT_ID) == 0 ||
        !FindMountLine(snapshot.m_pchText, snapshot.m_cchText, stx.stx_mnt_id, line) ||
        line.m_cchDevice >= sizeof rIdentity.m_szSuperblock) {
        return false;
    }
    memcpy(rIdentity.m_szSuperblock, line.m_pchDevice, line.m_cchDevice);
    rIdentity.m_szSuperblock[line.m_cchDevice] = '\0';

    // An overlay without an upper directory is read-only and a store of its own.
    char szUpper[4096];
    if (!IsMountType(line, "overlay") || !GetOverlayUpperDir(line, szUpper, sizeof szUpper)) {
        return true;
    }
    struct stat stUpper;
    struct statvfs stvUpper;
    if (szUpper[0] == '/' && nDepth < 8 && m_rCalls.Stat(szUpper, &stUpper) == 0 &&
        S_ISDIR(stUpper.st_mode) && StatvfsRetrying(szUpper, stvUpper) == 0 &&
        HaveSameTotals(stv, stvUpper)) {
        return IdentifyStore(szUpper, stUpper, stvUpper, snapshot, nDepth + 1, rIdentity);
    }
    rIdentity.m_bByTotals = true;
    return true;
}

void CPosixSystem::ShowMessageBox(const char* pszCaption, const char* pszText) {
    size_t cchCaption = strlen(pszCaption);
    size_t cchText = strlen(pszText);
    size_t cbMessage = cchCaption + cchText + 2;

    // Built in one piece, so that a message up to the pipe's atomic size goes
    // out whole or not at all; a longer one is built on the heap.
    char szLocal[4096];
    char* pchMessage =
        cbMessage <= sizeof szLocal ? szLocal : static_cast<char*>(malloc(cbMessage));
    if (pchMessage == nullptr) return;
    memcpy(pchMessage, pszCaption, cchCaption);
    pchMessage[cchCaption] = '\n';
    memcpy(pchMessage + cchCaption + 1, pszText, cchText);
    pchMessage[cbMessage - 1] = '\n';

    WriteToStandardError(pchMessage, cbMessage);
    if (pchMessage != szLocal) free(pchMessage);
}

// Writes the bytes to standard error as far as it will take them within
// MESSAGE_WAIT_MS in all, and never longer: each piece is written only once
// poll says there is room, so a full pipe that nobody reads, blocking or not,
// is given up rather than waited on (the descriptor's flags are the parent's
// too and are left alone). Short writes are continued and interrupted ones
// repeated. A reader that has gone (SIGPIPE) or a file at its size limit
// (SIGXFSZ) must not end the process: both signals are held blocked over the
// writes, and one that the writes raised is taken back, unless it was already
// pending from elsewhere. A write that fails is dropped.
void CPosixSystem::WriteToStandardError(const char* pch, size_t cb) {
    const int anSignals[] = {SIGPIPE, SIGXFSZ};
    sigset_t setHeld, setOld, setPending;
    sigemptyset(&setHeld);
    for (int nSignal : anSignals) sigaddset(&setHeld, nSignal);
    sigprocmask(SIG_BLOCK, &setHeld, &setOld);
    sigpending(&setPending);

    struct timespec tsStart;
    clock_gettime(CLOCK_MONOTONIC, &tsStart);
    while (cb > 0) {
        long nLeftMs = MESSAGE_WAIT_MS - ElapsedMilliseconds(tsStart);
        if (nLeftMs <= 0) break;
        struct pollfd pfd = {STDERR_FILENO, POLLOUT, 0};
        int nReady = m_rCalls.Poll(&pfd, 1, static_cast<int>(nLeftMs));
        if (nReady < 0 && errno == EINTR) continue;
        if (nReady <= 0 || (pfd.revents & POLLOUT) == 0) break;  // no room in time, or gone
        // Room reported is room for at least one atomic piece: a blocking
        // descriptor takes that much without waiting.
        size_t cbPiece = cb < PIPE_BUF ? cb : PIPE_BUF;
        ssize_t nWritten = m_rCalls.Write(STDERR_FILENO, pch, cbPiece);
        if (nWritten > 0) {
            pch += nWritten;
            cb -= static_cast<size_t>(nWritten);
            continue;
        }
        if (nWritten < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Room for a byte may not be room for the piece: pause briefly
            // rather than spin on a pipe that reports itself writable.
            if (errno != EINTR) m_rCalls.Poll(nullptr, 0, 1);
            continue;
        }
        break;
    }

    const struct timespec tsNoWait = {0, 0};
    for (int nSignal : anSignals) {
        if (sigismember(&setPending, nSignal) == 1) continue;
        sigset_t setOne;
        sigemptyset(&setOne);
        sigaddset(&setOne, nSignal);
        while (m_rCalls.SigTimedWait(&setOne, nullptr, &tsNoWait) < 0 && errno == EINTR) {
        }
    }
    sigprocmask(SIG_SETMASK, &setOld, nullptr);
}
