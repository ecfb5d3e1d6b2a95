// Process entry on POSIX systems: the arguments arrive already split, and are
// read as they stand; the platform answers what the run asks of the system.
#include "framework/Object.h"
#include "framework/WinApp.h"
#include "system/System.h"

// The program's version, "roomgauge version VERSION", for strings(1) to
// find: in the .comment section beside the compiler's own note, which is not
// loaded, so it moves no byte of the code or data a run touches.
#ident ROOMGAUGE_IDENT

int main(int nArgc, char** ppszArgv) {
    return AfxWinMain(AfxGetApp(), PlatformSystem(), nArgc, ppszArgv);
}
