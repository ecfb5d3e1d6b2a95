// The framework's platform allocator on POSIX systems: the C library's.
#include <cstdlib>

#include "framework/Memory.h"

void* AfxPlatformAlloc(size_t nSize) { return malloc(nSize == 0 ? 1 : nSize); }

void AfxPlatformFree(void* pv) { free(pv); }
