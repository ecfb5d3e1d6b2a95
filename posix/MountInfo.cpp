#include "posix/MountInfo.h"

#include <string.h>

#include "support/Support.h"

namespace {

// The fields of one line, split at blanks (a blank inside a field is escaped).
const size_t MAX_FIELDS = 64;

bool IsOctal(char ch) { return ch >= '0' && ch <= '7'; }

}  // namespace

bool FindMountLine(const char* pchText, size_t cchText, uint64_t nMountId, CMountLine& rLine) {
    const char* pchEnd = pchText + cchText;
    for (const char* pchLine = pchText; pchLine < pchEnd;) {
        const char* pchLineEnd = static_cast<const char*>(memchr(pchLine, '\n', pchEnd - pchLine));
        if (pchLineEnd == nullptr) pchLineEnd = pchEnd;
        // The id first: only the line looked for is split into its fields.
        const char* pchIdEnd = static_cast<const char*>(memchr(pchLine, ' ', pchLineEnd - pchLine));
        if (pchIdEnd == nullptr) pchIdEnd = pchLineEnd;
        uint64_t nId;
        if (!ReadDecimal(pchLine, static_cast<size_t>(pchIdEnd - pchLine), nId) ||
            nId != nMountId) {
            pchLine = pchLineEnd + 1;
            continue;
        }
        const char* apchField[MAX_FIELDS];
        size_t acchField[MAX_FIELDS];
        size_t nFields = 0;
        for (const char* pch = pchLine; pch < pchLineEnd;) {
            const char* pchBlank = static_cast<const char*>(memchr(pch, ' ', pchLineEnd - pch));
            if (pchBlank == nullptr) pchBlank = pchLineEnd;
            if (nFields == MAX_FIELDS) return false;
            apchField[nFields] = pch;
            acchField[nFields] = static_cast<size_t>(pchBlank - pch);
            ++nFields;
            pch = pchBlank + 1;
        }
        // id parent major:minor root mount-point options [optional...] - type source options
        if (nFields < 10) return false;
        size_t nSeparator = 6;
        while (nSeparator < nFields &&
               !(acchField[nSeparator] == 1 && apchField[nSeparator][0] == '-')) {
            ++nSeparator;
        }
        if (nSeparator + 4 != nFields) return false;
        if (memchr(apchField[2], ':', acchField[2]) == nullptr) return false;
        if (!ReadDecimal(apchField[1], acchField[1], rLine.m_nParentId)) return false;
        rLine.m_pchMountPoint = apchField[4];
        rLine.m_cchMountPoint = acchField[4];
        rLine.m_pchDevice = apchField[2];
        rLine.m_cchDevice = acchField[2];
        rLine.m_pchType = apchField[nSeparator + 1];
        rLine.m_cchType = acchField[nSeparator + 1];
        rLine.m_pchOptions = apchField[nSeparator + 3];
        rLine.m_cchOptions = acchField[nSeparator + 3];
        return true;
    }
    return false;
}

bool IsMountType(const CMountLine& line, const char* pszType) {
    size_t cchType = strlen(pszType);
    return line.m_cchType == cchType && memcmp(line.m_pchType, pszType, cchType) == 0;
}

bool HasSuperOption(const CMountLine& line, const char* pszOption) {
    size_t cchOption = strlen(pszOption);
    const char* pch = line.m_pchOptions;
    const char* pchEnd = pch + line.m_cchOptions;
    while (pch < pchEnd) {
        const char* pchComma = static_cast<const char*>(memchr(pch, ',', pchEnd - pch));
        if (pchComma == nullptr) pchComma = pchEnd;
        if (static_cast<size_t>(pchComma - pch) == cchOption &&
            memcmp(pch, pszOption, cchOption) == 0) {
            return true;
        }
        pch = pchComma + 1;
    }
    return false;
}

bool GetOverlayUpperDir(const CMountLine& line, char* szPath, size_t cbPath) {
    static const char UPPER[] = "upperdir=";
    const size_t cchUpper = sizeof UPPER - 1;
    // Options are separated by commas; a comma inside a value is escaped
    // (\054), so the raw text splits safely.
    const char* pch = line.m_pchOptions;
    const char* pchEnd = pch + line.m_cchOptions;
    while (pch < pchEnd) {
        const char* pchComma = static_cast<const char*>(memchr(pch, ',', pchEnd - pch));
        if (pchComma == nullptr) pchComma = pchEnd;
        if (static_cast<size_t>(pchComma - pch) >= cchUpper && memcmp(pch, UPPER, cchUpper) == 0) {
            // The kernel's octal escapes first, into szPath.
            size_t cchOut = 0;
            for (const char* pchIn = pch + cchUpper; pchIn < pchComma; ++cchOut) {
                if (cchOut + 1 >= cbPath) return false;
                if (pchComma - pchIn >= 4 && pchIn[0] == '\\' && IsOctal(pchIn[1]) &&
                    IsOctal(pchIn[2]) && IsOctal(pchIn[3])) {
                    szPath[cchOut] = static_cast<char>(((pchIn[1] - '0') << 6) |
                                                       ((pchIn[2] - '0') << 3) | (pchIn[3] - '0'));
                    pchIn += 4;
                } else {
                    szPath[cchOut] = *pchIn++;
                }
            }
            // Then overlay's own: a backslash stands for the byte after it.
            size_t cchPath = 0;
            for (size_t i = 0; i < cchOut; ++i) {
                if (szPath[i] == '\\' && i + 1 < cchOut) ++i;
                szPath[cchPath++] = szPath[i];
            }
            szPath[cchPath] = '\0';
            return cchPath > 0;
        }
        pch = pchComma + 1;
    }
    return false;
}
