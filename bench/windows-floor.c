/* The size floor for the Windows program: a plain C program that makes the
   same system calls as roomgauge.exe, with no run-time library, linked with
   the same resources (manifest and version record). It reads an amount in
   megabytes and a drive ("500 d:\"), splits nothing but blanks, copies the
   directory on the process heap, takes the free-space call the version record
   allows (the newer one through the library, the older one on early
   Windows 95), shows a box when the query fails and ends with 0, 250 or the
   error code. Built by bench/windows-floor.sh. */
#include <windows.h>

typedef BOOL(WINAPI *PFN_FREE_SPACE_EX)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

static const char *SkipBlanks(const char *pch) {
    while (*pch == ' ' || *pch == '\t') ++pch;
    return pch;
}

/* Past one argument: a quoted one to its closing quote, double-byte
   characters kept whole. */
static const char *SkipArgument(const char *pch) {
    char chEnd = *pch == '"' ? '"' : ' ';
    if (*pch == '"') ++pch;
    while (*pch != '\0' && *pch != chEnd && *pch != '\t') {
        if (IsDBCSLeadByte((BYTE)*pch) && pch[1] != '\0') ++pch;
        ++pch;
    }
    return *pch == '"' ? pch + 1 : pch;
}

static DWORD Query(const char *pszDir, ULONGLONG *pnFree) {
    OSVERSIONINFOA osvi;
    BYTE *pb = (BYTE *)&osvi;
    unsigned i;
    for (i = 0; i < sizeof osvi; i++) pb[i] = 0;
    osvi.dwOSVersionInfoSize = sizeof osvi;
    GetVersionExA(&osvi);
    if (osvi.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && LOWORD(osvi.dwBuildNumber) <= 1000) {
        DWORD dwSectors, dwBytes, dwFree, dwTotal;
        if (!GetDiskFreeSpaceA(pszDir, &dwSectors, &dwBytes, &dwFree, &dwTotal))
            return GetLastError();
        *pnFree = (ULONGLONG)dwSectors * dwBytes * dwFree;
        return 0;
    } else {
        HMODULE hKernel = LoadLibraryA("KERNEL32.DLL");
        PFN_FREE_SPACE_EX pfn;
        ULARGE_INTEGER nCaller, nTotal, nFree;
        BOOL bOk = FALSE;
        if (hKernel == NULL) return GetLastError();
        pfn = (PFN_FREE_SPACE_EX)(void (*)(void))GetProcAddress(hKernel, "GetDiskFreeSpaceExA");
        if (pfn != NULL) bOk = pfn(pszDir, &nCaller, &nTotal, &nFree);
        FreeLibrary(hKernel);
        if (!bOk) return GetLastError();
        *pnFree = nFree.QuadPart;
        return 0;
    }
}

void FloorEntry(void) {
    const char *pch = SkipBlanks(SkipArgument(GetCommandLineA()));
    ULONGLONG nMegabytes = 0, nFree = 0;
    const char *pszDir;
    char *pszCopy;
    unsigned nLength = 0;
    DWORD dwRc;
    while (*pch >= '0' && *pch <= '9') nMegabytes = nMegabytes * 10 + (ULONGLONG)(*pch++ - '0');
    pszDir = SkipBlanks(pch);
    if (*pszDir == '\0') pszDir = "c:\\";
    while (pszDir[nLength] != '\0' && pszDir[nLength] != ' ') ++nLength;
    pszCopy = (char *)HeapAlloc(GetProcessHeap(), 0, nLength + 1);
    if (pszCopy == NULL) ExitProcess(ERROR_NOT_ENOUGH_MEMORY);
    for (unsigned i = 0; i < nLength; i++) pszCopy[i] = pszDir[i];
    pszCopy[nLength] = '\0';

    SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    dwRc = Query(pszCopy, &nFree);
    HeapFree(GetProcessHeap(), 0, pszCopy);
    if (dwRc != 0) {
        MessageBoxA(NULL, "The query failed", "floor", MB_OK | MB_ICONERROR);
        ExitProcess(dwRc);
    }
    ExitProcess(nFree < nMegabytes * 1000000 ? 250 : 0);
}
