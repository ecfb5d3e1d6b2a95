// The Win32 declarations of the Windows answer: on Windows, the system's own.
#pragma once

#include "system/Win32Types.h"
