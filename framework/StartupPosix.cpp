// Process entry on POSIX systems: the arguments arrive already split, and are
// read as they stand; the platform answers what the run asks of the system.
#include "framework/Object.h"
#include "framework/WinApp.h"
#include "system/System.h"

// The program's version, for strings(1) and what(1) to find: never read, kept
// by the link all the same (retain survives --gc-sections).
__attribute__((used, retain)) extern const char g_szVersion[] = "@(#)roomgauge " ROOMGAUGE_VERSION;

int main(int nArgc, char** ppszArgv) {
    return AfxWinMain(AfxGetApp(), PlatformSystem(), nArgc, ppszArgv);
}
