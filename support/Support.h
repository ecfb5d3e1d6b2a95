// Small helpers that every layer may use: 64-bit arithmetic that never wraps
// silently, the strict reading of a decimal number (the kernel's figures) and
// the writing of one, and the ASCII case rules. No dependency beyond the
// compiler.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The product nLeft * nRight, or false (nResult unspecified) when it does not
// fit in 64 bits.
inline bool CheckedMultiply(uint64_t nLeft, uint64_t nRight, uint64_t& nResult) {
    return !__builtin_mul_overflow(nLeft, nRight, &nResult);
}

// nValue * nFactor + nAddend, or false when a step does not fit in 64 bits:
// one step of reading a number digit by digit.
inline bool CheckedMultiplyAdd(uint64_t nValue, uint64_t nFactor, uint64_t nAddend,
                               uint64_t& nResult) {
    return !__builtin_mul_overflow(nValue, nFactor, &nResult) &&
           !__builtin_add_overflow(nResult, nAddend, &nResult);
}

// The whole of pch[0, cch) as a decimal number: false when it is empty, holds
// anything but the digits 0 to 9, or does not fit in 64 bits.
inline bool ReadDecimal(const char* pch, size_t cch, uint64_t& nValue) {
    if (cch == 0) return false;
    nValue = 0;
    for (size_t i = 0; i < cch; ++i) {
        if (pch[i] < '0' || pch[i] > '9' ||
            !CheckedMultiplyAdd(nValue, 10, static_cast<uint64_t>(pch[i] - '0'), nValue)) {
            return false;
        }
    }
    return true;
}

// Divides rValue by 10 and returns the remainder, in steps of 16 bits whose
// partial dividends fit in 32 bits. On 32-bit targets a 64-bit division is a
// call into the compiler's helper library, and the Windows program would
// carry that helper's unwind records in a section of their own.
inline unsigned DivideByTen(uint64_t& rValue) {
    uint64_t nQuotient = 0;
    unsigned nRemainder = 0;
    for (int nShift = 48; nShift >= 0; nShift -= 16) {
        unsigned nDividend = nRemainder << 16 | static_cast<unsigned>(rValue >> nShift & 0xFFFF);
        nQuotient |= static_cast<uint64_t>(nDividend / 10) << nShift;
        nRemainder = nDividend % 10;
    }
    rValue = nQuotient;
    return nRemainder;
}

// The decimal digits of nValue (no sign, no leading zero: 0 is "0"), written
// backwards so that they end just before pchEnd; at most 20 of them. Returns
// the first digit.
inline char* WriteDecimal(uint64_t nValue, char* pchEnd) {
    char* pch = pchEnd;
    do {
        *--pch = static_cast<char>('0' + DivideByTen(nValue));
    } while (nValue != 0);
    return pch;
}

// Sums and products that stop at 2^64 - 1, and differences that stop at 0,
// instead of wrapping around. A count
// held at the top compares as "at least this much": the safe reading of free
// space found, which a 64-bit count can state no higher.
inline uint64_t SaturatingAdd(uint64_t nLeft, uint64_t nRight) {
    uint64_t nSum;
    return __builtin_add_overflow(nLeft, nRight, &nSum) ? UINT64_MAX : nSum;
}

inline uint64_t SaturatingSubtract(uint64_t nLeft, uint64_t nRight) {
    return nLeft > nRight ? nLeft - nRight : 0;
}

inline uint64_t SaturatingMultiply(uint64_t nLeft, uint64_t nRight) {
    uint64_t nProduct;
    return CheckedMultiply(nLeft, nRight, nProduct) ? nProduct : UINT64_MAX;
}

// The letters a to z become A to Z; every other byte, those from 128 up
// included, stays as it is. No locale is consulted.
inline char AsciiToUpper(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}
