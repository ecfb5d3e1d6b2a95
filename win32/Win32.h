// The program's one door to the operating system: the Win32 names it uses.
// On Windows they come from the system; elsewhere from our own declarations,
// answered by a POSIX stand-in (win32/posix) or, in the tests, by a fake.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "win32/posix/Win32Api.h"
#endif
