// The framework's heap. Every allocation of the framework and of the program
// above it goes through AfxAlloc and AfxFree, which call the installed
// allocator: by default the platform's (AfxPlatformAlloc and AfxPlatformFree,
// defined in win32/: the process heap on Windows, the C library's allocator on
// POSIX systems). A test installs an allocator of its own to count or fail
// allocations. Not through it: the POSIX answer to CSystem builds a message
// longer than its stack buffer with malloc directly, since a message that
// finds no memory is dropped, never the end of the run.
#pragma once

#include <stddef.h>

// An allocator: pfnAlloc gives a block of at least nSize bytes (a distinct
// block for 0 too), or null when it cannot; pfnFree releases a block that
// pfnAlloc gave, and does nothing for null.
struct AFX_ALLOCATOR {
    void* (*pfnAlloc)(size_t nSize);
    void (*pfnFree)(void* pv);
};

// The platform's allocator, defined by the system layer.
void* AfxPlatformAlloc(size_t nSize);
void AfxPlatformFree(void* pv);

// Through the installed allocator. AfxAlloc returns null on failure: the
// caller decides (the framework calls AfxOutOfMemory).
void* AfxAlloc(size_t nSize);
void AfxFree(void* pv);

// Installs pAllocator (null: the platform's) and returns the one it replaces.
// The allocator must stay valid while installed, and must free what the
// allocators installed before it gave: blocks outlive an installation.
const AFX_ALLOCATOR* AfxSetAllocator(const AFX_ALLOCATOR* pAllocator);
