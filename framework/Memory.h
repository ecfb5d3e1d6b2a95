// The framework's heap: AfxAlloc and AfxFree are the platform's one allocator
// (PlatformAlloc and PlatformFree, system/Platform.h), under the framework's
// names. AfxAlloc returns null on failure: the caller decides (the framework
// calls AfxOutOfMemory).
#pragma once

#include <stddef.h>

#include "system/Platform.h"

inline void* AfxAlloc(size_t nSize) { return PlatformAlloc(nSize); }
inline void AfxFree(void* pv) { PlatformFree(pv); }
