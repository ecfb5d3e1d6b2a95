// Unsigned 64-bit sums and products that stop at 2^64 - 1 instead of wrapping
// around. A count held at the top compares as "at least this much", which is
// the safe reading for free space required and, for free space found, merely
// the largest figure a 64-bit count can state.
#pragma once

#include <cstdint>

inline uint64_t SaturatingAdd(uint64_t nLeft, uint64_t nRight) {
    uint64_t nSum;
    return __builtin_add_overflow(nLeft, nRight, &nSum) ? UINT64_MAX : nSum;
}

inline uint64_t SaturatingMultiply(uint64_t nLeft, uint64_t nRight) {
    uint64_t nProduct;
    return __builtin_mul_overflow(nLeft, nRight, &nProduct) ? UINT64_MAX : nProduct;
}
