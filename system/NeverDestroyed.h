// An object of static storage made at start-up and never destroyed. The
// process ends with the run's status right after its work, and nothing such
// an object holds needs undoing then; its holder has no destructor, so no
// exit function is registered for it, and the Linux program links none of
// the C library's machinery for them (their registry and the allocator it
// uses: 1.9 KB of the program).
#pragma once

#include <stddef.h>

// The holder's own form of placement new (no C++ library header is used).
struct CInPlace {};
inline void* operator new(size_t, void* pv, CInPlace) noexcept { return pv; }

template <class T>
class CNeverDestroyed {
public:
    CNeverDestroyed() { new (m_abObject, CInPlace()) T(); }
    CNeverDestroyed(const CNeverDestroyed&) = delete;
    CNeverDestroyed& operator=(const CNeverDestroyed&) = delete;

    T& Get() { return *reinterpret_cast<T*>(m_abObject); }

private:
    alignas(T) unsigned char m_abObject[sizeof(T)];
};
