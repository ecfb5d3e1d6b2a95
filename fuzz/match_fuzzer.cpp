// libFuzzer target: CTextValue::Matches against the plain reference.
//
// Input: a flags byte, a text length byte, then the text and the pattern.
// With bit 0 of the flags set, every text and pattern byte is first mapped to
// a small alphabet of wildcards and a few letters, so that runs and restarts
// are common; otherwise the bytes are used as they are.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tests/text/ReferenceMatch.h"
#include "text/TextValue.h"

namespace {

const char s_achAlphabet[] = {'a', 'b', '*', '?', '\0', 'a', '*', '\xE4'};

void ReportMismatch(const char* pszForm, const std::string& strText, const std::string& strPattern,
                    int nGot) {
    fprintf(stderr, "%s pattern of %zu bytes against a text of %zu bytes: Matches gave %d\n",
            pszForm, strPattern.size(), strText.size(), nGot);
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbData, size_t nSize) {
    if (nSize < 2) return 0;
    bool bMapped = (pbData[0] & 1) != 0;
    size_t nRest = nSize - 2;
    size_t nText = pbData[1] % (nRest + 1);
    std::string strText(reinterpret_cast<const char*>(pbData + 2), nText);
    std::string strPattern(reinterpret_cast<const char*>(pbData + 2 + nText), nRest - nText);
    if (bMapped) {
        for (char& ch : strText) ch = s_achAlphabet[static_cast<unsigned char>(ch) % 8];
        for (char& ch : strPattern) ch = s_achAlphabet[static_cast<unsigned char>(ch) % 8];
    }

    CTextValue strValue(CString(strText.data(), static_cast<int>(strText.size())));

    // Exactly sized, so that AddressSanitizer reports a read past the count.
    std::unique_ptr<char[]> pchPattern(new char[strPattern.size()]);
    memcpy(pchPattern.get(), strPattern.data(), strPattern.size());
    int nCounted = strValue.Matches(pchPattern.get(), static_cast<uint32_t>(strPattern.size()));
    bool bExpected =
        ReferenceMatches(strText.data(), strText.size(), strPattern.data(), strPattern.size());
    if (nCounted != (bExpected ? 1 : 0)) ReportMismatch("counted", strText, strPattern, nCounted);

    // The uncounted form ends at the first zero byte.
    const char* pszPattern = strPattern.c_str();
    int nUncounted = strValue.Matches(pszPattern);
    if (nUncounted !=
        (ReferenceMatches(strText.data(), strText.size(), pszPattern, strlen(pszPattern)) ? 1 : 0))
        ReportMismatch("zero-terminated", strText, strPattern, nUncounted);
    return 0;
}
