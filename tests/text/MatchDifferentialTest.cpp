// Matches against the plain reference on many short random texts and
// patterns drawn from a small alphabet, so that runs, restarts and wildcards
// collide often.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "tests/text/ReferenceMatch.h"
#include "text/TextValue.h"

namespace {

// '*' and '?' are frequent in patterns and also occur in texts as ordinary
// bytes; the zero byte occurs in both but only counted patterns can hold it.
const char s_achTextAlphabet[] = {'a', 'b', 'a', 'b', '*', '?', '\0', '\xE4'};
const char s_achPatternAlphabet[] = {'a', 'b', 'a', 'b', '*', '*', '?', '?', '\0', '\xE4'};

std::string MakeRandom(std::mt19937& rng, const char* pchAlphabet, size_t nAlphabet,
                       size_t nMaxLength) {
    size_t nLength = std::uniform_int_distribution<size_t>(0, nMaxLength)(rng);
    std::uniform_int_distribution<size_t> pick(0, nAlphabet - 1);
    std::string str;
    for (size_t i = 0; i < nLength; ++i) str += pchAlphabet[pick(rng)];
    return str;
}

TEST(MatchDifferentialTest, AgreesWithReference) {
    std::mt19937 rng(20240531);
    for (int nCase = 0; nCase < 100000; ++nCase) {
        std::string strText =
            MakeRandom(rng, s_achTextAlphabet, sizeof s_achTextAlphabet, nCase % 4 == 0 ? 16 : 8);
        std::string strPattern =
            MakeRandom(rng, s_achPatternAlphabet, sizeof s_achPatternAlphabet, 8);
        CTextValue strValue(CString(strText.data(), static_cast<int>(strText.size())));
        bool bExpected =
            ReferenceMatches(strText.data(), strText.size(), strPattern.data(), strPattern.size());

        // Exactly sized, so that a sanitizer build reports a read past the count.
        std::unique_ptr<char[]> pchPattern(new char[strPattern.size()]);
        memcpy(pchPattern.get(), strPattern.data(), strPattern.size());
        int nCounted = strValue.Matches(pchPattern.get(), static_cast<uint32_t>(strPattern.size()));
        if (nCounted != (bExpected ? 1 : 0)) {
            ADD_FAILURE() << "case " << nCase << ": counted pattern \"" << strPattern << "\" ("
                          << strPattern.size() << " bytes), text \"" << strText << "\" ("
                          << strText.size() << " bytes): got " << nCounted;
            return;
        }

        // The uncounted form reads up to the first zero byte.
        const char* pszPattern = strPattern.c_str();
        bool bExpectedToZero =
            ReferenceMatches(strText.data(), strText.size(), pszPattern, strlen(pszPattern));
        int nUncounted = strValue.Matches(pszPattern);
        if (nUncounted != (bExpectedToZero ? 1 : 0)) {
            ADD_FAILURE() << "case " << nCase << ": pattern \"" << pszPattern << "\", text \""
                          << strText << "\" (" << strText.size() << " bytes): got " << nUncounted;
            return;
        }
    }
}

}  // namespace
