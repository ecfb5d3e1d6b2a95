// What each platform gives the layers above it: its heap, the end of the
// process, and its command-line conventions. Each platform defines them in
// its own folder; CMake links the platform's.
#pragma once

#include <stddef.h>

#include "system/Win32Types.h"

// The platform's allocator: a block of at least nSize bytes (a distinct block
// for 0 too), or null when there is none; PlatformFree releases a block that
// PlatformAlloc gave, and does nothing for null.
void* PlatformAlloc(size_t nSize);
void PlatformFree(void* pv);

// Ends the process at once with uExitCode: no exit handler or destructor runs
// and nothing is flushed, as ExitProcess does on Windows. It ends whatever
// process it is called in, the tests' included.
[[noreturn]] void PlatformEndProcess(UINT uExitCode);

// The platform's command-line conventions. Whether an argument that begins
// with ch is a switch: '-' and '/' on Windows; '-' alone on POSIX systems,
// where '/' begins a path.
bool PlatformIsSwitchCharacter(char ch);

// Whether pszDir names a directory in the platform's own form, which the check
// run takes as it stands instead of reading it as a drive-letter form: an
// absolute POSIX path on POSIX systems; nothing on Windows.
bool PlatformIsNativeDirectory(const char* pszDir);

// Whether a drive letter alone ("d", "d:") names the root of its drive: on
// Windows. On POSIX systems such a text is a relative name, which is no
// target directory.
bool PlatformCompletesDriveLetter();
