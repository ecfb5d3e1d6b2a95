// The matching operations of CTextValue.
#include <limits.h>
#include <string.h>

#include "support/Support.h"
#include "text/TextValue.h"

namespace {

// Length of a zero-terminated text as a framework count; a text can be no
// longer than INT_MAX, so a longer suffix is clamped without changing Right.
int GetTextLength(const char* psz) {
    size_t nLength = strlen(psz);
    return nLength > INT_MAX ? INT_MAX : static_cast<int>(nLength);
}

// Both zero-terminated; only the ASCII letters are folded, so bytes from 128
// up and the result do not depend on the C locale.
bool IsEqualNoCase(const char* psz1, const char* psz2) {
    for (;; ++psz1, ++psz2) {
        if (AsciiToUpper(*psz1) != AsciiToUpper(*psz2)) return false;
        if (*psz1 == '\0') return true;
    }
}

}  // namespace

int CTextValue::EndsWith(char ch) const {
    int nLength = GetLength();
    return nLength > 0 && (*this)[nLength - 1] == ch ? 1 : 0;
}

// The tail is the whole text when the suffix is at least as long, so a longer
// suffix differs from it in length and the answer is false.
int CTextValue::EndsWith(const char* pszSuffix) const {
    CString strTail = Right(GetTextLength(pszSuffix));
    return strTail.Compare(pszSuffix) == 0 ? 1 : 0;
}

int CTextValue::EndsWithNoCase(const char* pszSuffix) const {
    CString strTail = Right(GetTextLength(pszSuffix));
    return IsEqualNoCase(strTail.GetString(), pszSuffix) ? 1 : 0;
}

int CTextValue::Matches(const char* pszPattern) const {
    return Matches(pszPattern, static_cast<uint32_t>(strlen(pszPattern)));
}

// Greedy match with one restart point: nRestart is the pattern position just
// after the most recent '*' (0 while there is none). Every pattern byte read
// since that '*' has consumed exactly one text byte, so on a mismatch, or when
// the pattern is used up with text left, the current attempt began at
// nText - (nPattern - nRestart) and the next one begins a byte later. Earlier
// '*'s need no revisiting: the leftmost placement of each run between two
// '*'s is the best one.
//
// A restart skips the attempts that cannot succeed: after the '*' come
// nQuestions '?'s and then a literal byte, so an attempt from nStart needs
// that byte at nStart + nQuestions, and memchr finds the next such start. The
// '?'s and the literal are looked at once per '*' and the attempt resumes
// just past them, so between two restarts no pattern position is read twice;
// with at most n restarts, at most (n + 1) * nCount pattern bytes are read,
// and nothing past nCount.
int CTextValue::Matches(const char* pchPattern, uint32_t nCount) const {
    const char* pchText = GetString();
    const uint32_t nLength = static_cast<uint32_t>(GetLength());
    uint32_t nText = 0;
    uint32_t nPattern = 0;
    uint32_t nRestart = 0;
    // What follows the '*' before nSkipFor (0: not yet looked at): the number
    // of '?'s, then the literal byte (-1 for none) or the pattern's end.
    uint32_t nSkipFor = 0;
    uint32_t nQuestions = 0;
    int nLiteral = -1;
    bool bQuestionsEnd = false;
    for (;;) {
        if (nPattern >= nCount) return nText >= nLength ? 1 : 0;
        char ch = pchPattern[nPattern++];
        if (ch == '*') {
            if (nPattern >= nCount) return 1;  // a final '*' takes whatever is left
            nRestart = nPattern;
            continue;
        }
        // A later start would run out of text sooner, so no restart helps.
        if (nText >= nLength) return 0;
        bool bMatch = ch == '?' || ch == pchText[nText];
        ++nText;
        if (bMatch) {
            if (nRestart == 0 || nPattern < nCount || nText >= nLength) continue;
        } else if (nRestart == 0) {
            return 0;
        }

        // Restart. The attempt consumed at least one byte, so nStart <= nText.
        uint32_t nStart = nText - (nPattern - nRestart) + 1;
        if (nSkipFor != nRestart) {
            nSkipFor = nRestart;
            nQuestions = 0;
            while (nRestart + nQuestions < nCount && pchPattern[nRestart + nQuestions] == '?')
                ++nQuestions;
            uint32_t nAfter = nRestart + nQuestions;
            bQuestionsEnd = nAfter >= nCount;
            nLiteral = !bQuestionsEnd && pchPattern[nAfter] != '*'
                           ? static_cast<unsigned char>(pchPattern[nAfter])
                           : -1;
        }
        if (nLiteral < 0) {
            // Only '?'s to the end: the attempt that ends with the text decides.
            if (bQuestionsEnd) return nQuestions <= nLength - nStart ? 1 : 0;
            // '?'s and then a '*' cannot fail, so no restart gets here; should
            // one ever, the plain restart is still right.
            nText = nStart;
            nPattern = nRestart;
            continue;
        }
        for (;;) {
            if (nQuestions >= nLength - nStart) return 0;  // every later attempt runs out of text
            const char* pchFound = static_cast<const char*>(
                memchr(pchText + nStart + nQuestions, nLiteral, nLength - nStart - nQuestions));
            if (pchFound == nullptr) return 0;
            nText = static_cast<uint32_t>(pchFound - pchText) + 1;
            nStart = nText - nQuestions - 1;
            nPattern = nRestart + nQuestions + 1;
            if (nPattern < nCount || nText >= nLength) break;
            ++nStart;  // the pattern is used up with text left
        }
    }
}
