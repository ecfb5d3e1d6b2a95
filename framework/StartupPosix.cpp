// Process entry on POSIX systems: the arguments arrive already split.
#include "framework/WinApp.h"

int main(int nArgc, char** ppszArgv) { return AfxWinMain(nArgc, ppszArgv); }
