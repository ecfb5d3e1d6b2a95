// The program's one door to the operating system: the Win32 names it uses.
// On Windows they come from the system; elsewhere from our own declarations,
// answered by a POSIX stand-in (win32/posix) or, in the tests, by a fake.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// KERNEL32 and USER32 calls are declared without dllimport, so that they are
// called by name rather than through the import address table: the linker
// answers each from the system's import library (the program still imports
// them from the DLL) or from a local definition, as the tests' fake gives.
#define _KERNEL32_
#define _USER32_
#include <windows.h>
#else
#include "win32/posix/Win32Api.h"
#endif

// Not a Win32 call, but answered beside them because only the system layer
// knows: whether two target directories draw on one store of free space, so
// that their requests are added up and checked once. 1 or 0. On Windows the
// drive letters decide (compared without regard to the case of a to z); on
// POSIX systems, where every letter names the one tree, both directories must
// exist on one file system.
int IsSameVolume(LPCSTR pszDir1, LPCSTR pszDir2);
