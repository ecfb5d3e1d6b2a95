// The byte routines of the C library that the program's code names, or that
// the compiler calls for a copy or a fill of its own, defined here for the
// Windows program, which links no C run-time. Plain loops: every use is a few
// hundred bytes at most. Compiled with -fno-tree-loop-distribute-patterns
// (CMakeLists.txt), so that the compiler cannot turn these loops back into
// calls to themselves.
#include <stddef.h>

extern "C" {

void* memcpy(void* pvDest, const void* pvSrc, size_t cb) {
    unsigned char* pbDest = static_cast<unsigned char*>(pvDest);
    const unsigned char* pbSrc = static_cast<const unsigned char*>(pvSrc);
    while (cb-- > 0) *pbDest++ = *pbSrc++;
    return pvDest;
}

void* memset(void* pvDest, int nValue, size_t cb) {
    unsigned char* pbDest = static_cast<unsigned char*>(pvDest);
    while (cb-- > 0) *pbDest++ = static_cast<unsigned char>(nValue);
    return pvDest;
}

int memcmp(const void* pv1, const void* pv2, size_t cb) {
    const unsigned char* pb1 = static_cast<const unsigned char*>(pv1);
    const unsigned char* pb2 = static_cast<const unsigned char*>(pv2);
    for (; cb > 0; --cb, ++pb1, ++pb2) {
        if (*pb1 != *pb2) return *pb1 < *pb2 ? -1 : 1;
    }
    return 0;
}

size_t strlen(const char* psz) {
    const char* pch = psz;
    while (*pch != '\0') ++pch;
    return static_cast<size_t>(pch - psz);
}

size_t strnlen(const char* psz, size_t cchMax) {
    size_t cch = 0;
    while (cch < cchMax && psz[cch] != '\0') ++cch;
    return cch;
}

// Compares as unsigned char, as the C library does.
int strcmp(const char* psz1, const char* psz2) {
    const unsigned char* pb1 = reinterpret_cast<const unsigned char*>(psz1);
    const unsigned char* pb2 = reinterpret_cast<const unsigned char*>(psz2);
    while (*pb1 != '\0' && *pb1 == *pb2) {
        ++pb1;
        ++pb2;
    }
    return *pb1 < *pb2 ? -1 : (*pb1 > *pb2 ? 1 : 0);
}

}  // extern "C"
