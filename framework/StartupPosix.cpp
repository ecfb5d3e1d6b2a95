// Process entry on POSIX systems: the arguments arrive already split, and the
// POSIX stand-in answers the system calls. An absolute POSIX path among the
// arguments is handed on in the drive-letter form the program reads
// (win32/posix/PosixArguments.h).
#include "framework/Memory.h"
#include "framework/Object.h"
#include "framework/WinApp.h"
#include "win32/posix/PosixApi.h"
#include "win32/posix/PosixArguments.h"

int main(int nArgc, char** ppszArgv) {
    const char* const* ppszArgs = MapPosixPaths(nArgc, ppszArgv, AfxAlloc);
    if (ppszArgs == nullptr) AfxOutOfMemory();
    CPosixApi system;
    return AfxWinMain(AfxGetApp(), system, nArgc, ppszArgs);
}
