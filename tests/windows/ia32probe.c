/* Ends with status 123 and does nothing else. Built for 32-bit Windows and
   run under Wine, it tells whether this machine runs 32-bit x86 code at all:
   where it does not, no 32-bit program can be checked here. */
#include <windows.h>

void ProbeEntry(void) { ExitProcess(123); }
