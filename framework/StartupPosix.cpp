// Process entry on POSIX systems: the arguments arrive already split; the
// platform gives them in the form the program reads, and answers what the run
// asks of the system.
#include "framework/Memory.h"
#include "framework/Object.h"
#include "framework/WinApp.h"
#include "system/Platform.h"
#include "system/System.h"

int main(int nArgc, char** ppszArgv) {
    const char* const* ppszArgs = PlatformArguments(nArgc, ppszArgv, AfxAlloc);
    if (ppszArgs == nullptr) AfxOutOfMemory();
    return AfxWinMain(AfxGetApp(), PlatformSystem(), nArgc, ppszArgs);
}
