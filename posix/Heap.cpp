// The platform's heap on POSIX systems, and the end of the process.
//
// A run makes a handful of small allocations and ends: they come from an
// arena in the program's own data, which spares the C library's allocator
// its start-up, most of the instructions of a run. A block of the arena is
// never given again once freed; what does not fit there comes from malloc.
// Under AddressSanitizer every block is malloc's, so that each is guarded.
#include <stdint.h>
#include <stdlib.h>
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
    if (ROOMGAUGE_HEAP_ARENA && nSize < ARENA_SIZE) {
        // A distinct block for 0 too.
        size_t cb =
            nSize == 0 ? ARENA_ALIGNMENT : (nSize + ARENA_ALIGNMENT - 1) & ~(ARENA_ALIGNMENT - 1);
        if (cb <= ARENA_SIZE - s_cbArenaUsed) {
            void* pv = s_abArena + s_cbArenaUsed;
            s_cbArenaUsed += cb;
            return pv;
        }
    }
    return malloc(nSize == 0 ? 1 : nSize);
}

void PlatformHeapFree(void* pv) {
    if (!IsInArena(pv)) free(pv);
}

void PlatformEndProcess(UINT uExitCode) { _exit(static_cast<int>(uExitCode)); }
