// Replaces the global operator new and delete of the one test binary whose
// source includes this header (include it in one source file only). Built
// with -Wl,--wrap=malloc, the binary's malloc calls go to its __wrap_malloc;
// new takes its memory from the real allocator instead, after telling
// NoteNewAllocation, which the including test defines.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" void* __real_malloc(size_t nSize);

void NoteNewAllocation();

void* operator new(size_t nSize) {
    NoteNewAllocation();
    void* pv = __real_malloc(nSize == 0 ? 1 : nSize);
    if (pv == nullptr) throw std::bad_alloc();
    return pv;
}
void* operator new[](size_t nSize) { return operator new(nSize); }
void operator delete(void* pv) noexcept { free(pv); }
void operator delete[](void* pv) noexcept { free(pv); }
void operator delete(void* pv, size_t) noexcept { free(pv); }
void operator delete[](void* pv, size_t) noexcept { free(pv); }
