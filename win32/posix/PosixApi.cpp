#include "win32/posix/PosixApi.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include "support/Support.h"

namespace {

// How long a message waits, in all, for room to be written.
const long MESSAGE_WAIT_MS = 1000;

// How often statvfs is called for one query while it is interrupted.
const int STATVFS_TRIES = 64;

// A function pointer carries no object: the GetDiskFreeSpaceExA that
// GetProcAddress hands out answers for the stand-in that handed it out last.
CPosixApi* g_pLookedUpBy = nullptr;

BOOL WINAPI LookedUpGetDiskFreeSpaceExA(LPCSTR lpDirectoryName,
                                        PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                        PULARGE_INTEGER lpTotalNumberOfBytes,
                                        PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
    return g_pLookedUpBy->GetDiskFreeSpaceExA(lpDirectoryName, lpFreeBytesAvailableToCaller,
                                              lpTotalNumberOfBytes, lpTotalNumberOfFreeBytes);
}

bool EqualsNoCase(const char* psz1, const char* psz2) {
    for (; AsciiToUpper(*psz1) == AsciiToUpper(*psz2); ++psz1, ++psz2) {
        if (*psz1 == '\0') return true;
    }
    return false;
}

// Parses the leading decimal number of *ppsz and moves past it and one dot.
DWORD ReadVersionNumber(const char** ppsz) {
    DWORD dwValue = 0;
    const char* psz = *ppsz;
    for (; *psz >= '0' && *psz <= '9'; ++psz)
        dwValue = dwValue * 10 + static_cast<DWORD>(*psz - '0');
    if (*psz == '.') ++psz;
    *ppsz = psz;
    return dwValue;
}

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

int LibraryStatvfs(const char* pszPath, struct statvfs* pStat) { return statvfs(pszPath, pStat); }
int LibraryStat(const char* pszPath, struct stat* pStat) { return stat(pszPath, pStat); }
ssize_t LibraryWrite(int nFd, const void* pBuffer, size_t cb) { return write(nFd, pBuffer, cb); }
int LibraryPoll(struct pollfd* pPollFds, nfds_t nFds, int nTimeoutMs) {
    return poll(pPollFds, nFds, nTimeoutMs);
}

}  // namespace

const CPosixCalls& PosixLibraryCalls() {
    static const CPosixCalls s_calls = {LibraryStatvfs, LibraryStat, LibraryWrite, LibraryPoll};
    return s_calls;
}

CPosixFreeBlocks WritableFreeBlocks(const struct statvfs& rStat) {
    CPosixFreeBlocks blocks;
    blocks.m_nFragmentSize = rStat.f_frsize;
    blocks.m_nTotal = rStat.f_blocks;
    blocks.m_nFree = (rStat.f_flag & ST_RDONLY) != 0 ? 0 : rStat.f_bavail;
    return blocks;
}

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

CPosixApi::CPosixApi(const CPosixCalls& calls)
    : m_calls(calls), m_dwLastError(ERROR_SUCCESS), m_uErrorMode(0), m_nKernelLoads(0) {}

CPosixApi::~CPosixApi() {
    if (g_pLookedUpBy == this) g_pLookedUpBy = nullptr;
}

BOOL CPosixApi::FailWith(DWORD dwError) {
    m_dwLastError = dwError;
    return FALSE;
}

// statvfs of a POSIX path. An interrupted call is tried again, but only so
// often: a file system that answers EINTR every time must not keep the
// program spinning. 0, or the errno value of the last try.
int CPosixApi::StatvfsRetrying(const char* pszPath, struct statvfs& rStat) {
    int nResult = m_calls.m_pfnStatvfs(pszPath, &rStat);
    for (int nRetry = 1; nResult != 0 && errno == EINTR && nRetry < STATVFS_TRIES; ++nRetry) {
        nResult = m_calls.m_pfnStatvfs(pszPath, &rStat);
    }
    return nResult == 0 ? 0 : errno;
}

// The free blocks of a target directory: statvfs of the Windows path, with
// errno translated on failure.
bool CPosixApi::StatWindowsPath(const char* pszPath, CPosixFreeBlocks& rFree) {
    char szPath[4096];
    if (!ToPosixPath(pszPath, szPath, sizeof szPath)) return FailWith(ERROR_FILENAME_EXCED_RANGE);
    struct statvfs st;
    int nErrno = StatvfsRetrying(szPath, st);
    if (nErrno != 0) return FailWith(Win32ErrorFromErrno(nErrno));
    // A file has no room of its own: a target that exists but is not a
    // directory is answered as a missing one. (Where stat fails although
    // statvfs worked, the free space found is taken as it is.)
    struct stat stTarget;
    if (m_calls.m_pfnStat(szPath, &stTarget) == 0 && !S_ISDIR(stTarget.st_mode)) {
        return FailWith(ERROR_PATH_NOT_FOUND);
    }
    rFree = WritableFreeBlocks(st);
    return true;
}

BOOL CPosixApi::GetDiskFreeSpaceExA(LPCSTR lpDirectoryName,
                                    PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                    PULARGE_INTEGER lpTotalNumberOfBytes,
                                    PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
    CPosixFreeBlocks blocks;
    if (!StatWindowsPath(lpDirectoryName, blocks)) return FALSE;
    // Block counts times the block size pass 2^64 - 1 on a large enough file
    // system; the byte counts are then held there, never wrapped to a few.
    // Both free counts are the room a write gets (see WritableFreeBlocks).
    uint64_t nFreeBytes = SaturatingMultiply(blocks.m_nFragmentSize, blocks.m_nFree);
    if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = nFreeBytes;
    if (lpTotalNumberOfBytes)
        lpTotalNumberOfBytes->QuadPart =
            SaturatingMultiply(blocks.m_nFragmentSize, blocks.m_nTotal);
    if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = nFreeBytes;
    return TRUE;
}

BOOL CPosixApi::GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster,
                                  LPDWORD lpBytesPerSector, LPDWORD lpNumberOfFreeClusters,
                                  LPDWORD lpTotalNumberOfClusters) {
    CPosixFreeBlocks blocks;
    if (!StatWindowsPath(lpRootPathName, blocks)) return FALSE;
    uint64_t nFragment = blocks.m_nFragmentSize;
    DWORD dwBytesPerSector = 512;
    DWORD dwSectorsPerCluster = SaturatingToUint32(nFragment / 512);
    if (nFragment % 512 != 0 || nFragment < 512) {
        dwBytesPerSector = SaturatingToUint32(nFragment);
        dwSectorsPerCluster = 1;
    }
    if (lpSectorsPerCluster) *lpSectorsPerCluster = dwSectorsPerCluster;
    if (lpBytesPerSector) *lpBytesPerSector = dwBytesPerSector;
    if (lpNumberOfFreeClusters) *lpNumberOfFreeClusters = SaturatingToUint32(blocks.m_nFree);
    if (lpTotalNumberOfClusters) *lpTotalNumberOfClusters = SaturatingToUint32(blocks.m_nTotal);
    return TRUE;
}

BOOL CPosixApi::GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    if (lpVersionInformation->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
        return FailWith(ERROR_INSUFFICIENT_BUFFER);
    }
    struct utsname uts;
    if (uname(&uts) != 0) return FailWith(Win32ErrorFromErrno(errno));
    const char* pszRelease = uts.release;
    lpVersionInformation->dwMajorVersion = ReadVersionNumber(&pszRelease);
    lpVersionInformation->dwMinorVersion = ReadVersionNumber(&pszRelease);
    lpVersionInformation->dwBuildNumber = ReadVersionNumber(&pszRelease);
    lpVersionInformation->dwPlatformId = VER_PLATFORM_WIN32_NT;
    lpVersionInformation->szCSDVersion[0] = '\0';
    return TRUE;
}

// The module handle of KERNEL32.DLL is this object's own address.
HMODULE CPosixApi::LoadLibraryA(LPCSTR lpLibFileName) {
    if (lpLibFileName == nullptr || !EqualsNoCase(lpLibFileName, "KERNEL32.DLL")) {
        FailWith(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ++m_nKernelLoads;
    return reinterpret_cast<HMODULE>(this);
}

FARPROC CPosixApi::GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    if (hModule != reinterpret_cast<HMODULE>(this) || m_nKernelLoads == 0) {
        FailWith(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (lpProcName == nullptr || strcmp(lpProcName, "GetDiskFreeSpaceExA") != 0) {
        FailWith(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    g_pLookedUpBy = this;
    PFN_GET_DISK_FREE_SPACE_EX_A pfn = &LookedUpGetDiskFreeSpaceExA;
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(pfn));
}

BOOL CPosixApi::FreeLibrary(HMODULE hLibModule) {
    if (hLibModule != reinterpret_cast<HMODULE>(this) || m_nKernelLoads == 0) {
        return FailWith(ERROR_INVALID_HANDLE);
    }
    --m_nKernelLoads;
    return TRUE;
}

DWORD CPosixApi::GetLastError() { return m_dwLastError; }

UINT CPosixApi::SetErrorMode(UINT uMode) {
    UINT uPrevious = m_uErrorMode;
    m_uErrorMode = uMode;
    return uPrevious;
}

// Every drive letter names the one tree here, so the letters say nothing about
// where the free space is. Two directories are taken as one store, so that
// each must hold the sum, unless they are known to draw on different ones:
// - both can be examined (stat and statvfs), and otherwise the queries of
//   both tell the truth about a directory that is missing or cannot be read;
// - they lie on different devices, and
// - their statvfs answers differ in some count. An overlay, a bind mount or a
//   FUSE pass-through has a device of its own but reports its store's own
//   figures; two stores that happen to agree in every count are merely
//   checked more strictly, never passed falsely.
int CPosixApi::IsSameVolume(LPCSTR pszDir1, LPCSTR pszDir2) {
    char szPath1[4096], szPath2[4096];
    struct stat st1, st2;
    if (!ToPosixPath(pszDir1, szPath1, sizeof szPath1) ||
        !ToPosixPath(pszDir2, szPath2, sizeof szPath2) || m_calls.m_pfnStat(szPath1, &st1) != 0 ||
        m_calls.m_pfnStat(szPath2, &st2) != 0 || st1.st_dev == st2.st_dev) {
        return 1;
    }
    struct statvfs stv1, stv2;
    if (StatvfsRetrying(szPath1, stv1) != 0 || StatvfsRetrying(szPath2, stv2) != 0) return 1;
    return stv1.f_bsize == stv2.f_bsize && stv1.f_frsize == stv2.f_frsize &&
                   stv1.f_blocks == stv2.f_blocks && stv1.f_bfree == stv2.f_bfree &&
                   stv1.f_bavail == stv2.f_bavail && stv1.f_files == stv2.f_files &&
                   stv1.f_ffree == stv2.f_ffree
               ? 1
               : 0;
}

int CPosixApi::MessageBoxA(HWND /*hWnd*/, LPCSTR lpText, LPCSTR lpCaption, UINT /*uType*/) {
    const char* pszCaption = lpCaption ? lpCaption : "Error";
    const char* pszText = lpText ? lpText : "";
    size_t cchCaption = strlen(pszCaption);
    size_t cchText = strlen(pszText);
    size_t cbMessage = cchCaption + cchText + 2;

    // Built in one piece, so that a message up to the pipe's atomic size goes
    // out whole or not at all; a longer one is built on the heap.
    char szLocal[4096];
    char* pchMessage =
        cbMessage <= sizeof szLocal ? szLocal : static_cast<char*>(malloc(cbMessage));
    if (pchMessage == nullptr) return IDOK;
    memcpy(pchMessage, pszCaption, cchCaption);
    pchMessage[cchCaption] = '\n';
    memcpy(pchMessage + cchCaption + 1, pszText, cchText);
    pchMessage[cbMessage - 1] = '\n';

    WriteToStandardError(pchMessage, cbMessage);
    if (pchMessage != szLocal) free(pchMessage);
    return IDOK;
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
void CPosixApi::WriteToStandardError(const char* pch, size_t cb) {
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
        int nReady = m_calls.m_pfnPoll(&pfd, 1, static_cast<int>(nLeftMs));
        if (nReady < 0 && errno == EINTR) continue;
        if (nReady <= 0 || (pfd.revents & POLLOUT) == 0) break;  // no room in time, or gone
        // Room reported is room for at least one atomic piece: a blocking
        // descriptor takes that much without waiting.
        size_t cbPiece = cb < PIPE_BUF ? cb : PIPE_BUF;
        ssize_t nWritten = m_calls.m_pfnWrite(STDERR_FILENO, pch, cbPiece);
        if (nWritten > 0) {
            pch += nWritten;
            cb -= static_cast<size_t>(nWritten);
            continue;
        }
        if (nWritten < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Room for a byte may not be room for the piece: pause briefly
            // rather than spin on a pipe that reports itself writable.
            if (errno != EINTR) m_calls.m_pfnPoll(nullptr, 0, 1);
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
        while (sigtimedwait(&setOne, nullptr, &tsNoWait) < 0 && errno == EINTR) {
        }
    }
    sigprocmask(SIG_SETMASK, &setOld, nullptr);
}

void Win32EndProcess(UINT uExitCode) { _exit(static_cast<int>(uExitCode)); }
