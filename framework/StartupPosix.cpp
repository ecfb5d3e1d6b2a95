// Process entry on POSIX systems: the arguments arrive already split, and
// CPosixSystem answers what the run asks of the system. An absolute POSIX
// path among the arguments is handed on in the drive-letter form the program
// reads (win32/posix/PosixArguments.h).
#include "framework/Memory.h"
#include "framework/Object.h"
#include "framework/WinApp.h"
#include "win32/posix/PosixArguments.h"
#include "win32/posix/PosixSystem.h"

int main(int nArgc, char** ppszArgv) {
    const char* const* ppszArgs = MapPosixPaths(nArgc, ppszArgv, AfxAlloc);
    if (ppszArgs == nullptr) AfxOutOfMemory();
    CPosixSystem system;
    return AfxWinMain(AfxGetApp(), system, nArgc, ppszArgs);
}
