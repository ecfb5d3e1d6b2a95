// Process entry on POSIX systems: the arguments arrive already split, and are
// read as they stand; the platform answers what the run asks of the system.
#include "framework/Object.h"
#include "framework/WinApp.h"
#include "system/System.h"

int main(int nArgc, char** ppszArgv) {
    return AfxWinMain(AfxGetApp(), PlatformSystem(), nArgc, ppszArgv);
}
