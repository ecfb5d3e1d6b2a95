#include "framework/CommandLineSplit.h"

namespace {

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// A lead byte takes its trail byte with it; a lead byte at the very end of the
// line stands alone.
const char* CopyChar(const char* pch, PFN_IS_LEAD_BYTE pfnIsLeadByte, CString& strOut) {
    if (pfnIsLeadByte(static_cast<unsigned char>(*pch)) && pch[1] != '\0') {
        strOut += *pch++;
    }
    strOut += *pch++;
    return pch;
}

}  // namespace

const char* const* CCommandLineArgs::GetVector() {
    m_arrVector.clear();
    for (const CString& strArg : m_arrArgs) m_arrVector.push_back(strArg.GetString());
    m_arrVector.push_back(nullptr);
    return m_arrVector.data();
}

void AfxSplitCommandLine(const char* pszLine, PFN_IS_LEAD_BYTE pfnIsLeadByte,
                         CCommandLineArgs& rArgs) {
    const char* pch = pszLine;

    CString strName;
    if (*pch == '"') {
        ++pch;
        while (*pch != '\0' && *pch != '"') pch = CopyChar(pch, pfnIsLeadByte, strName);
        if (*pch == '"') ++pch;
    } else {
        while (*pch != '\0' && !IsBlank(*pch)) pch = CopyChar(pch, pfnIsLeadByte, strName);
    }
    rArgs.Add(strName);

    bool bInQuote = false;
    for (;;) {
        while (IsBlank(*pch)) ++pch;
        if (*pch == '\0') break;

        CString strArg;
        for (;;) {
            bool bCopyChar = true;
            int nSlashes = 0;
            while (*pch == '\\') {
                ++pch;
                ++nSlashes;
            }
            if (*pch == '"') {
                if (nSlashes % 2 == 0) {
                    if (bInQuote && pch[1] == '"') {
                        ++pch;  // "" inside quotes: one literal quote
                    } else {
                        bCopyChar = false;
                    }
                    bInQuote = !bInQuote;
                }
                nSlashes /= 2;
            }
            while (nSlashes-- > 0) strArg += '\\';

            if (*pch == '\0' || (!bInQuote && IsBlank(*pch))) break;
            if (bCopyChar) {
                pch = CopyChar(pch, pfnIsLeadByte, strArg);
            } else {
                ++pch;
            }
        }
        rArgs.Add(strArg);
    }
}
