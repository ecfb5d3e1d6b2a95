// The program's one door to the operating system: the Win32 calls it makes,
// as one interface (CWin32Api) that the code above is handed and calls.
// Three answer it: the system itself on Windows (win32/windows), the POSIX
// stand-in elsewhere (win32/posix), and the tests' fake. Which one answers a
// run is the object the process start-up passes, never a choice of the
// linker. The Win32 types and constants come from the system's headers on
// Windows and from our own declarations elsewhere.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "win32/posix/Win32Types.h"
#endif

#include <type_traits>

// GetDiskFreeSpaceExA as GetProcAddress gives it. The early Windows 95
// systems lack it, so it is never imported, only looked up.
typedef BOOL(WINAPI* PFN_GET_DISK_FREE_SPACE_EX_A)(LPCSTR lpDirectoryName,
                                                   PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                                   PULARGE_INTEGER lpTotalNumberOfBytes,
                                                   PULARGE_INTEGER lpTotalNumberOfFreeBytes);
#ifdef _WIN32
// The pointer is called as the system declares the function: a calling
// convention that differs (WINAPI is __stdcall on 32-bit Windows) would leave
// the stack unbalanced after every call. Only the declaration's type is
// taken; nothing is imported.
static_assert(std::is_same<PFN_GET_DISK_FREE_SPACE_EX_A, decltype(&::GetDiskFreeSpaceExA)>::value,
              "the looked-up pointer must have the declared type of GetDiskFreeSpaceExA");
#endif

// The calls, with the arguments, results and last-error behaviour of the
// Win32 functions of the same names. GetProcAddress is asked only for
// GetDiskFreeSpaceExA and its answer is called as PFN_GET_DISK_FREE_SPACE_EX_A.
class CWin32Api {
public:
    virtual ~CWin32Api() = default;

    virtual BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) = 0;
    virtual BOOL GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster,
                                   LPDWORD lpBytesPerSector, LPDWORD lpNumberOfFreeClusters,
                                   LPDWORD lpTotalNumberOfClusters) = 0;
    virtual HMODULE LoadLibraryA(LPCSTR lpLibFileName) = 0;
    virtual FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) = 0;
    virtual BOOL FreeLibrary(HMODULE hLibModule) = 0;
    virtual DWORD GetLastError() = 0;
    virtual UINT SetErrorMode(UINT uMode) = 0;
    virtual int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) = 0;

    // Not a Win32 call, but answered here because only the system layer
    // knows: whether two target directories are to be taken as one store of
    // free space, so that each must hold both requests. 1 or 0. On Windows
    // the drive letters decide (compared without regard to the case of a to
    // z); on POSIX systems, where every letter names the one tree, the
    // directories are one volume unless both can be examined and are known to
    // draw on different stores (see CPosixApi::IsSameVolume).
    virtual int IsSameVolume(LPCSTR pszDir1, LPCSTR pszDir2) = 0;

protected:
    CWin32Api() = default;
    CWin32Api(const CWin32Api&) = default;
    CWin32Api& operator=(const CWin32Api&) = default;
};

// Ends the process at once with uExitCode: no exit handler or destructor runs
// and nothing is flushed, as ExitProcess does on Windows. It is not behind the
// door: it ends whatever process it is called in, the tests' included.
[[noreturn]] void Win32EndProcess(UINT uExitCode);
