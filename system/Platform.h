// What each platform gives the layers above it: its heap, the end of the
// process, and its command-line conventions. Each platform defines them in
// its own folder; CMake links the platform's.
#pragma once

#include <stddef.h>

#include "system/Win32Types.h"

// The platform's heap, which each platform defines: a block of at least nSize
// bytes (a distinct block for 0 too), or null when there is none;
// PlatformHeapFree releases a block that PlatformHeapAlloc gave, and does
// nothing for null. Nothing else calls them: every layer allocates through
// PlatformAlloc.
void* PlatformHeapAlloc(size_t nSize);
void PlatformHeapFree(void* pv);

// An allocator: pfnAlloc gives a block as PlatformHeapAlloc does, or null;
// pfnFree releases a block that pfnAlloc gave, and does nothing for null.
struct PLATFORM_ALLOCATOR {
    void* (*pfnAlloc)(size_t nSize);
    void (*pfnFree)(void* pv);
};

// The one way to allocate, for every layer (system/Allocator.cpp): through
// the installed allocator, by default the platform's heap. PlatformAlloc
// returns null where there is no memory, for the caller to decide;
// PlatformAllocOrEnd ends the process with ERROR_NOT_ENOUGH_MEMORY (status 8)
// instead. PlatformFree releases a block of either, and does nothing for
// null.
void* PlatformAlloc(size_t nSize);
void* PlatformAllocOrEnd(size_t nSize);
void PlatformFree(void* pv);

// Installs pAllocator (null: the platform's heap) and returns the one it
// replaces; a test installs one of its own to count or fail allocations. The
// allocator must stay valid while installed, and must free what the
// allocators installed before it gave: blocks outlive an installation.
const PLATFORM_ALLOCATOR* PlatformSetAllocator(const PLATFORM_ALLOCATOR* pAllocator);

// A block of PlatformAlloc's, released when its holder goes.
class CPlatformBlock {
public:
    explicit CPlatformBlock(void* pv = nullptr) : m_pv(pv) {}
    ~CPlatformBlock() { PlatformFree(m_pv); }
    CPlatformBlock(const CPlatformBlock&) = delete;
    CPlatformBlock& operator=(const CPlatformBlock&) = delete;

    void* Get() const { return m_pv; }
    // Releases the block held and holds pv.
    void Reset(void* pv) {
        PlatformFree(m_pv);
        m_pv = pv;
    }

private:
    void* m_pv;
};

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
