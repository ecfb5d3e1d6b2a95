#include "windows/DriveFree.h"

#include "support/Support.h"
#include "windows/OsVersion.h"

namespace {

// The error code of a step that has just failed. A failure must never read
// as success, so a missing code becomes a general failure.
DWORD LastErrorOfFailure(CWin32Calls& rCalls) {
    DWORD dwError = rCalls.GetLastError();
    return dwError != ERROR_SUCCESS ? dwError : static_cast<DWORD>(ERROR_GEN_FAILURE);
}

// GetDiskFreeSpaceExA is looked up at run time: the early Windows 95 systems
// do not have it.
DWORD QueryFreeSpaceEx(CWin32Calls& rCalls, const char* pszPath, uint64_t& nFreeBytes) {
    HMODULE hKernel = rCalls.LoadLibraryA("KERNEL32.DLL");
    if (hKernel == nullptr) return LastErrorOfFailure(rCalls);

    PFN_GET_DISK_FREE_SPACE_EX_A pfnGetDiskFreeSpaceEx =
        reinterpret_cast<PFN_GET_DISK_FREE_SPACE_EX_A>(
            reinterpret_cast<void*>(rCalls.GetProcAddress(hKernel, "GetDiskFreeSpaceExA")));
    if (pfnGetDiskFreeSpaceEx == nullptr) {
        rCalls.FreeLibrary(hKernel);
        return LastErrorOfFailure(rCalls);
    }

    ULARGE_INTEGER uliAvailableToCaller, uliTotalBytes, uliTotalFreeBytes;
    BOOL bOk =
        pfnGetDiskFreeSpaceEx(pszPath, &uliAvailableToCaller, &uliTotalBytes, &uliTotalFreeBytes);
    rCalls.FreeLibrary(hKernel);
    if (!bOk) return LastErrorOfFailure(rCalls);

    // The disk's own free space, not the caller's share under a quota.
    nFreeBytes = uliTotalFreeBytes.QuadPart;
    return ERROR_SUCCESS;
}

DWORD QueryFreeSpace(CWin32Calls& rCalls, const char* pszPath, uint64_t& nFreeBytes) {
    DWORD dwSectorsPerCluster, dwBytesPerSector, dwFreeClusters, dwTotalClusters;
    if (!rCalls.GetDiskFreeSpaceA(pszPath, &dwSectorsPerCluster, &dwBytesPerSector, &dwFreeClusters,
                                  &dwTotalClusters)) {
        return LastErrorOfFailure(rCalls);
    }
    // In 64 bits, since the product of three 32-bit counts reaches past 4 GiB;
    // a product past 2^64 - 1 is held there rather than wrapped.
    uint64_t nClusterBytes = static_cast<uint64_t>(dwSectorsPerCluster) * dwBytesPerSector;
    nFreeBytes = SaturatingMultiply(nClusterBytes, dwFreeClusters);
    return ERROR_SUCCESS;
}

}  // namespace

DWORD DDriveFree(CWin32Calls& rCalls, const char* pszPath, uint64_t& nFreeBytes) {
    COsVersion osVersion(rCalls);
    nFreeBytes = 0;
    if (osVersion.HasFreeSpaceEx()) return QueryFreeSpaceEx(rCalls, pszPath, nFreeBytes);
    return QueryFreeSpace(rCalls, pszPath, nFreeBytes);
}
