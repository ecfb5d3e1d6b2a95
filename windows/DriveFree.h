// DDriveFree: the free space of the disk that holds a directory.
#pragma once

#include <stdint.h>

#include "windows/Win32Calls.h"

// Sets nFreeBytes to 0, then to the total free bytes of the disk holding
// pszPath (passed to the system unchanged), as rCalls answers. Returns 0 on
// success, otherwise the Win32 error code of the step that failed; nFreeBytes
// stays 0 on failure. A failing step that leaves no error code is reported as
// ERROR_GEN_FAILURE.
DWORD DDriveFree(CWin32Calls& rCalls, const char* pszPath, uint64_t& nFreeBytes);
