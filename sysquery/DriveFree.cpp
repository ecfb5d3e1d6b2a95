#include "sysquery/DriveFree.h"

#include <type_traits>

#include "framework/Saturate.h"
#include "sysquery/OsVersion.h"

namespace {

typedef BOOL(WINAPI* PFN_GET_DISK_FREE_SPACE_EX_A)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER,
                                                   PULARGE_INTEGER);
// The pointer is called as the system declares the function: a calling
// convention that differs (WINAPI is __stdcall on 32-bit Windows) would leave
// the stack unbalanced after every call. Only the declaration's type is taken;
// nothing is imported.
static_assert(std::is_same<PFN_GET_DISK_FREE_SPACE_EX_A, decltype(&GetDiskFreeSpaceExA)>::value,
              "the looked-up pointer must have the declared type of GetDiskFreeSpaceExA");

// The error code of a step that has just failed. A failure must never read
// as success, so a missing code becomes a general failure.
DWORD LastErrorOfFailure() {
    DWORD dwError = GetLastError();
    return dwError != ERROR_SUCCESS ? dwError : static_cast<DWORD>(ERROR_GEN_FAILURE);
}

// GetDiskFreeSpaceExA is looked up at run time: the early Windows 95 systems
// do not have it.
DWORD QueryFreeSpaceEx(const char* pszPath, uint64_t& nFreeBytes) {
    HMODULE hKernel = LoadLibraryA("KERNEL32.DLL");
    if (hKernel == nullptr) return LastErrorOfFailure();

    PFN_GET_DISK_FREE_SPACE_EX_A pfnGetDiskFreeSpaceEx =
        reinterpret_cast<PFN_GET_DISK_FREE_SPACE_EX_A>(
            reinterpret_cast<void*>(GetProcAddress(hKernel, "GetDiskFreeSpaceExA")));
    if (pfnGetDiskFreeSpaceEx == nullptr) {
        FreeLibrary(hKernel);
        return LastErrorOfFailure();
    }

    ULARGE_INTEGER uliAvailableToCaller, uliTotalBytes, uliTotalFreeBytes;
    BOOL bOk =
        pfnGetDiskFreeSpaceEx(pszPath, &uliAvailableToCaller, &uliTotalBytes, &uliTotalFreeBytes);
    FreeLibrary(hKernel);
    if (!bOk) return LastErrorOfFailure();

    // The disk's own free space, not the caller's share under a quota.
    nFreeBytes = uliTotalFreeBytes.QuadPart;
    return ERROR_SUCCESS;
}

DWORD QueryFreeSpace(const char* pszPath, uint64_t& nFreeBytes) {
    DWORD dwSectorsPerCluster, dwBytesPerSector, dwFreeClusters, dwTotalClusters;
    if (!GetDiskFreeSpaceA(pszPath, &dwSectorsPerCluster, &dwBytesPerSector, &dwFreeClusters,
                           &dwTotalClusters)) {
        return LastErrorOfFailure();
    }
    // In 64 bits, since the product of three 32-bit counts reaches past 4 GiB;
    // a product past 2^64 - 1 is held there rather than wrapped.
    uint64_t nClusterBytes = static_cast<uint64_t>(dwSectorsPerCluster) * dwBytesPerSector;
    nFreeBytes = SaturatingMultiply(nClusterBytes, dwFreeClusters);
    return ERROR_SUCCESS;
}

}  // namespace

DWORD DDriveFree(const char* pszPath, uint64_t& nFreeBytes) {
    COsVersion osVersion;
    nFreeBytes = 0;
    if (osVersion.HasFreeSpaceEx()) return QueryFreeSpaceEx(pszPath, nFreeBytes);
    return QueryFreeSpace(pszPath, nFreeBytes);
}
