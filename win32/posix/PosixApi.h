// The POSIX stand-in for the Win32 calls roomgauge makes.
//
// A Windows path names a path of the one POSIX tree: the drive letter and its
// colon are dropped and backslashes become slashes, so c:\ and d:\ both name /
// and d:\srv\data names /srv/data. Free space comes from statvfs, counted as
// the room a write by the caller gets (WritableFreeBlocks). Failures set
// the last-error value from errno, always to a code below 256 that is none of
// the program's own exit statuses (15, 99, 250). A message box is written to
// standard error and never waits for anyone.
#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstdint>

#include "win32/Win32.h"

// The C library calls the stand-in makes, as a table, so that a test can
// answer them (an interrupted statvfs, a short or failing write).
struct CPosixCalls {
    int (*m_pfnStatvfs)(const char* pszPath, struct statvfs* pStat);
    int (*m_pfnStat)(const char* pszPath, struct stat* pStat);
    ssize_t (*m_pfnWrite)(int nFd, const void* pBuffer, size_t cb);
    int (*m_pfnPoll)(struct pollfd* pPollFds, nfds_t nFds, int nTimeoutMs);
};

// The C library's own.
const CPosixCalls& PosixLibraryCalls();

// The blocks of a file system as the stand-in reports them: the fragment
// size, the total count, and the free count that a write can use.
struct CPosixFreeBlocks {
    uint64_t m_nFragmentSize;
    uint64_t m_nTotal;
    uint64_t m_nFree;
};

// The free blocks are those an ordinary caller can write, f_bavail: blocks a
// file system keeps back for root (ext4 keeps 5 % by default) are not counted,
// for root either, since an installer should not eat the reserve and a root
// process in a container often cannot use it; this is df's Avail column. A
// file system mounted read-only (ST_RDONLY) has no room at all.
CPosixFreeBlocks WritableFreeBlocks(const struct statvfs& rStat);

class CPosixApi : public CWin32Api {
public:
    explicit CPosixApi(const CPosixCalls& calls = PosixLibraryCalls());
    ~CPosixApi() override;

    // An NT-family record: major and minor version, and the build number as
    // the third figure, from the kernel release; no service-pack text.
    BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) override;
    // In clusters of one fragment: bytes per sector 512 and sectors per
    // cluster f_frsize / 512 where the fragment size is a multiple of 512,
    // otherwise one sector of f_frsize bytes. Cluster counts beyond 2^32 - 1
    // are held there, as Windows does for large volumes.
    BOOL GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster,
                           LPDWORD lpBytesPerSector, LPDWORD lpNumberOfFreeClusters,
                           LPDWORD lpTotalNumberOfClusters) override;
    // Only "KERNEL32.DLL" (in any case) loads; each load is one reference.
    HMODULE LoadLibraryA(LPCSTR lpLibFileName) override;
    // Only "GetDiskFreeSpaceExA", on a handle of this object that is loaded.
    FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) override;
    BOOL FreeLibrary(HMODULE hLibModule) override;
    DWORD GetLastError() override;
    UINT SetErrorMode(UINT uMode) override;
    // Writes the caption and the text, each followed by a line feed, to
    // standard error as one message, and returns as if OK had been pressed.
    // Whatever becomes of the write, the caller goes on: the box is no part of
    // the answer.
    int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) override;
    int IsSameVolume(LPCSTR pszDir1, LPCSTR pszDir2) override;

    // The looked-up GetDiskFreeSpaceExA, with its byte counts held at 2^64 - 1.
    BOOL GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                             PULARGE_INTEGER lpTotalNumberOfBytes,
                             PULARGE_INTEGER lpTotalNumberOfFreeBytes);

private:
    BOOL FailWith(DWORD dwError);
    int StatvfsRetrying(const char* pszPath, struct statvfs& rStat);
    bool StatWindowsPath(const char* pszPath, CPosixFreeBlocks& rFree);
    void WriteToStandardError(const char* pch, size_t cb);

    const CPosixCalls m_calls;
    DWORD m_dwLastError;
    UINT m_uErrorMode;
    int m_nKernelLoads;  // KERNEL32.DLL loads not yet released
};

// The Win32 error code reported for an errno value: always between 1 and 255
// and never 15, 99 or 250, so that no exit status can be mistaken for another.
DWORD Win32ErrorFromErrno(int nErrno);
