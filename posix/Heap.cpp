// The platform's heap on POSIX systems, and the end of the process.
//
// A run makes a handful of small allocations and ends: they come from an
// arena in the program's own data, and a block too large for what is left
// of it (a mount table) from pages of its own (mmap), freed back to the
// system. No C library allocator is linked in: musl's would cost most of the
// instructions of a run, and a fifth of the program. A block of the arena is
// never given again once freed. Under AddressSanitizer every block is
// malloc's, so that each is guarded.
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "system/Platform.h"

#if defined(__SANITIZE_ADDRESS__)
#define ROOMGAUGE_HEAP_ARENA 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROOMGAUGE_HEAP_ARENA 0
#endif
#endif
#ifndef ROOMGAUGE_HEAP_ARENA
#define ROOMGAUGE_HEAP_ARENA 1
#endif

namespace {

const size_t ARENA_SIZE = 4096;
const size_t ARENA_ALIGNMENT = 16;  // as malloc's blocks are aligned
alignas(ARENA_ALIGNMENT) unsigned char s_abArena[ARENA_SIZE];
size_t s_cbArenaUsed = 0;

bool IsInArena(const void* pv) {
    uintptr_t n = reinterpret_cast<uintptr_t>(pv);
    uintptr_t nArena = reinterpret_cast<uintptr_t>(s_abArena);
    return n >= nArena && n < nArena + ARENA_SIZE;
}

}  // namespace

void* PlatformHeapAlloc(size_t nSize) {
    if (!ROOMGAUGE_HEAP_ARENA) return malloc(nSize == 0 ? 1 : nSize);
    // A distinct block for 0 too.
    size_t cb =
        nSize == 0 ? ARENA_ALIGNMENT : (nSize + ARENA_ALIGNMENT - 1) & ~(ARENA_ALIGNMENT - 1);
    if (nSize < ARENA_SIZE && cb <= ARENA_SIZE - s_cbArenaUsed) {
        void* pv = s_abArena + s_cbArenaUsed;
        s_cbArenaUsed += cb;
        return pv;
    }
    // Pages of its own, the size kept in front of the block.
    if (nSize > SIZE_MAX - ARENA_ALIGNMENT) return nullptr;
    size_t cbMapping = nSize + ARENA_ALIGNMENT;
    void* pvMapping =
        mmap(nullptr, cbMapping, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pvMapping == MAP_FAILED) return nullptr;
    *static_cast<size_t*>(pvMapping) = cbMapping;
    return static_cast<unsigned char*>(pvMapping) + ARENA_ALIGNMENT;
}

void PlatformHeapFree(void* pv) {
    if (!ROOMGAUGE_HEAP_ARENA) {
        free(pv);
    } else if (pv != nullptr && !IsInArena(pv)) {
        void* pvMapping = static_cast<unsigned char*>(pv) - ARENA_ALIGNMENT;
        munmap(pvMapping, *static_cast<size_t*>(pvMapping));
    }
}

void PlatformEndProcess(UINT uExitCode) { _exit(static_cast<int>(uExitCode)); }
