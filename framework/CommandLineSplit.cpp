/*
 * Turns one command line into a list of arguments, the program's name first, by a single pass over
 * the text. Each finished argument is added to one shared buffer with a zero byte after it, and
 * the pointers into that buffer are worked out only on request, because the buffer may move while
 * it grows.
 */
#include "framework/CommandLineSplit.h"

#include <string.h>

#include "framework/Memory.h"
#include "framework/Object.h"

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

CCommandLineArgs::CCommandLineArgs() : m_nCount(0), m_ppszVector(nullptr) {}

CCommandLineArgs::~CCommandLineArgs() { AfxFree(m_ppszVector); }

const char* CCommandLineArgs::GetAt(int nIndex) const {
    const char* psz = m_strArgs.GetString();
    while (nIndex-- > 0) psz += strlen(psz) + 1;
    return psz;
}

void CCommandLineArgs::Add(const CString& strArg) {
    m_strArgs += strArg;
    // The char overload appends by length, so the zero byte is really stored; GetAt and GetVector
    // step over it to reach the next argument.
    m_strArgs += '\0';
    ++m_nCount;
}

const char* const* CCommandLineArgs::GetVector() {
    // A vector handed out earlier is released here, so its pointers must no longer be read.
    AfxFree(m_ppszVector);
    m_ppszVector =
        static_cast<const char**>(AfxAlloc((static_cast<size_t>(m_nCount) + 1) * sizeof(char*)));
    if (m_ppszVector == nullptr) AfxOutOfMemory();
    const char* psz = m_strArgs.GetString();
    for (int i = 0; i < m_nCount; i++) {
        m_ppszVector[i] = psz;
        psz += strlen(psz) + 1;
    }
    m_ppszVector[m_nCount] = nullptr;
    return m_ppszVector;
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

    // An argument ends only outside quotes or at the end of the line, so this is false again
    // whenever another argument starts.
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
                // Three backslashes and a quote give one backslash and a literal quote; two give
                // one backslash, and the quote opens or closes a stretch.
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

            // Tested after the backslashes are written, so an argument ending in them, such as
            // d:\, keeps them.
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
