// Process entry on POSIX systems: the arguments arrive already split, and the
// POSIX stand-in answers the system calls.
#include "framework/WinApp.h"
#include "win32/posix/PosixApi.h"

int main(int nArgc, char** ppszArgv) {
    CPosixApi system;
    return AfxWinMain(AfxGetApp(), system, nArgc, ppszArgv);
}
