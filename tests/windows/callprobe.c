/* Makes the calls roomgauge.exe makes, each as the emulator's scripted
   Windows expects it, except the one that the last word of the command line
   names: that one is made wrong, and the emulator must refuse it. With the
   word "none" every call is right and the program ends with 0 (with the
   error code when GetDiskFreeSpaceExA is not found). Built with
   -DEXTRA_IMPORT it also imports a function the program never uses. */
#include <windows.h>

typedef BOOL(WINAPI* PFN_FREE_SPACE_EX)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

static int Same(const char* psz1, const char* psz2) {
    while (*psz1 != '\0' && *psz1 == *psz2) {
        ++psz1;
        ++psz2;
    }
    return *psz1 == *psz2;
}

static const char* LastWord(const char* pszLine) {
    const char* pszWord = pszLine;
    for (; *pszLine != '\0'; ++pszLine) {
        if (*pszLine == ' ') pszWord = pszLine + 1;
    }
    return pszWord;
}

void ProbeEntry(void) {
    const char* pszWrong = LastWord(GetCommandLineA());
#define WRONG(name) Same(pszWrong, name)
    OSVERSIONINFOA osvi;
    osvi.dwOSVersionInfoSize = WRONG("version-size") ? sizeof osvi + 8 : sizeof osvi;
    GetVersionExA(&osvi);
    SetErrorMode(WRONG("error-mode") ? 0x10 : SEM_FAILCRITICALERRORS);

    HMODULE hKernel = LoadLibraryA(WRONG("load-other") ? "USER32.DLL" : "KERNEL32.DLL");
    if (WRONG("lookup-unloaded")) FreeLibrary(hKernel);
    PFN_FREE_SPACE_EX pfn = (PFN_FREE_SPACE_EX)(void*)GetProcAddress(
        hKernel, WRONG("lookup-other") ? "GetDiskFreeSpaceA" : "GetDiskFreeSpaceExA");
    if (pfn == NULL) ExitProcess(GetLastError());
    if (WRONG("lookup-ordinal")) GetProcAddress(hKernel, (LPCSTR)1);
    ULARGE_INTEGER uliAvailable, uliTotal, uliFree;
    pfn(WRONG("unscripted") ? "q:\\" : "c:\\", &uliAvailable, &uliTotal, &uliFree);
    FreeLibrary(hKernel);
    if (WRONG("free-unloaded")) FreeLibrary(hKernel);

    DWORD dwSectors, dwBytes, dwFree, dwTotal;
    GetDiskFreeSpaceA("c:\\", &dwSectors, &dwBytes, &dwFree, &dwTotal);
    GetLastError();
#ifdef _WIN64
    // A call made with rsp 8 bytes off the 16-byte alignment the convention
    // demands (and without the home space, which the refusal comes before).
    if (WRONG("misaligned")) {
        DWORD(WINAPI* volatile pfnGetLastError)(void) = GetLastError;
        __asm__ volatile("subq $8, %%rsp\n\tcallq *%0\n\taddq $8, %%rsp"
                         :
                         : "r"(pfnGetLastError)
                         : "rax", "rcx", "rdx", "r8", "r9", "r10", "r11", "memory");
    }
#endif
    IsDBCSLeadByte('a');

    HANDLE hHeap = WRONG("heap-other") ? (HANDLE)&osvi : GetProcessHeap();
    void* pv = HeapAlloc(hHeap, WRONG("heap-flags") ? HEAP_ZERO_MEMORY : 0, 16);
    if (WRONG("write-past")) ((volatile char*)pv)[32] = 1;
    HeapFree(GetProcessHeap(), 0, WRONG("free-foreign") ? (void*)&osvi : pv);
    if (WRONG("free-twice")) HeapFree(GetProcessHeap(), 0, pv);
    if (WRONG("use-after-free")) ((volatile char*)pv)[0] = 1;

    MessageBoxA(WRONG("box-owner") ? (HWND)&osvi : NULL, "text", "caption",
                WRONG("box-type") ? MB_OK : MB_ICONERROR);
#ifdef EXTRA_IMPORT
    GetTickCount();
#endif
    if (WRONG("endless")) {
        for (volatile int i = 0;; ++i) {
        }
    }
    if (WRONG("return")) return;
    ExitProcess(0);
}
