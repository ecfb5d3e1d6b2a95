// ReferenceMatches: the plain whole-text wildcard match, written the obvious
// way as a reference for CTextValue::Matches in tests and the fuzzer. '*'
// stands for any run of bytes and '?' for any one byte; every other byte,
// a zero byte included, stands for itself.
#pragma once

#include <cstddef>
#include <vector>

// Dynamic programming over the pattern: after i pattern bytes, vecMatched[j]
// tells whether they match the first j text bytes.
inline bool ReferenceMatches(const char* pchText, size_t nText, const char* pchPattern,
                             size_t nCount) {
    std::vector<char> vecMatched(nText + 1, 0);
    vecMatched[0] = 1;
    for (size_t i = 0; i < nCount; ++i) {
        char ch = pchPattern[i];
        if (ch == '*') {
            for (size_t j = 1; j <= nText; ++j) vecMatched[j] = vecMatched[j] || vecMatched[j - 1];
        } else {
            for (size_t j = nText; j >= 1; --j)
                vecMatched[j] = vecMatched[j - 1] && (ch == '?' || ch == pchText[j - 1]);
            vecMatched[0] = 0;
        }
    }
    return vecMatched[nText] != 0;
}
