// The two message boxes of a run. Both are modal, have no owner window and
// show the error icon; they return when the user dismisses them.
#pragma once

#include "framework/String.h"

// The usage text, captioned "KOVA free space check".
void ShowUsage();

// strText, captioned "KOVA error message".
void ShowError(const CString& strText);
