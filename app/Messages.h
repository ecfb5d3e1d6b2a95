// The message boxes of a run, shown by rSystem, and the one definition of
// their captions and texts.
#pragma once

#include "framework/String.h"
#include "system/System.h"

// The usage text, captioned "KOVA free space check".
void ShowUsage(CSystem& rSystem);

// A target directory that is not an absolute path, captioned "KOVA error
// message".
void ShowNotAbsolute(CSystem& rSystem);

// A failed query's code (as a signed number), captioned "KOVA error message".
// Where the system gave a reason of its own, a line follows that names the
// directory as it was passed and the reason: "roomgauge: DIR: REASON".
void ShowQueryFailed(CSystem& rSystem, DWORD dwRc, const char* pszDir, const char* pszReason);
