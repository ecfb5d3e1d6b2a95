// The two message boxes of a run, shown by rSystem. Both are modal, have no
// owner window and show the error icon; they return when the user dismisses
// them.
#pragma once

#include "framework/String.h"
#include "win32/Win32.h"

// The usage text, captioned "KOVA free space check".
void ShowUsage(CWin32Api& rSystem);

// strText, captioned "KOVA error message".
void ShowError(CWin32Api& rSystem, const CString& strText);
