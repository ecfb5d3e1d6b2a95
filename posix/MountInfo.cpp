/*
 * Turns the raw text of a mount table into answers about one mount. FindMountLine finds the line
 * and fills a CMountLine, and the type and option queries then work from that struct, so the
 * snapshot must stay in place and unchanged as long as the struct is used. Option text is split at
 * commas while still escaped and decoded afterwards, because a decoded comma would look like a
 * separator. Decoded text goes into the caller's buffer.
 */
#include "posix/MountInfo.h"

#include <string.h>

#include "support/Support.h"

namespace {

// The fields of one line, split at blanks (a blank inside a field is escaped).
const size_t MAX_FIELDS = 64;

bool IsOctal(char ch) { return ch >= '0' && ch <= '7'; }

// The first ch in [pch, pchEnd), or pchEnd. For the short fields and options
// of a line a plain loop is cheaper than memchr's set-up.
const char* FindByte(const char* pch, const char* pchEnd, char ch) {
    while (pch < pchEnd && *pch != ch) ++pch;
    return pch;
}

}  // namespace

bool FindMountLine(const char* pchText, size_t cchText, uint64_t nMountId, CMountLine& rLine) {
    // The id as the first field writes it, with its blank: only the line
    // that starts so is split into its fields.
    char szId[24];
    // The digits are written backwards from the blank at the end, which spares reversing them; 20
    // digits, the most a uint64_t needs, fit. For id 36 the text is "36 " and cchIdField is 3. The
    // blank keeps 36 from matching a line that starts with 361.
    size_t cchId = sizeof szId - 1;
    szId[cchId] = ' ';
    do {
        szId[--cchId] = static_cast<char>('0' + nMountId % 10);
        nMountId /= 10;
    } while (nMountId != 0);
    const char* pchId = szId + cchId;
    size_t cchIdField = sizeof szId - cchId;
    const char* pchEnd = pchText + cchText;
    for (const char* pchLine = pchText; pchLine < pchEnd;) {
        const char* pchLineEnd = static_cast<const char*>(memchr(pchLine, '\n', pchEnd - pchLine));
        if (pchLineEnd == nullptr) pchLineEnd = pchEnd;
        // The length is tested first so that memcmp stays inside the line.
        if (static_cast<size_t>(pchLineEnd - pchLine) <= cchIdField ||
            memcmp(pchLine, pchId, cchIdField) != 0) {
            pchLine = pchLineEnd + 1;
            continue;
        }
        const char* apchField[MAX_FIELDS];
        size_t acchField[MAX_FIELDS];
        size_t nFields = 0;
        for (const char* pch = pchLine; pch < pchLineEnd;) {
            const char* pchBlank = FindByte(pch, pchLineEnd, ' ');
            if (nFields == MAX_FIELDS) return false;
            apchField[nFields] = pch;
            acchField[nFields] = static_cast<size_t>(pchBlank - pch);
            ++nFields;
            pch = pchBlank + 1;
        }
        // id parent major:minor root mount-point options [optional...] - type source options
        if (nFields < 10) return false;
        // Six fixed fields precede the optional ones, whose number varies, so the lone "-" is
        // searched for from index 6. In "36 35 98:0 / /mnt rw shared:1 - ext4 /dev/sda1 rw" it is
        // at index 7, and 7 + 4 equals the 11 fields. A line without the separator, or with more
        // or fewer than three fields after it, is refused.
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
        rLine.m_pchSource = apchField[nSeparator + 2];
        rLine.m_cchSource = acchField[nSeparator + 2];
        rLine.m_pchOptions = apchField[nSeparator + 3];
        rLine.m_cchOptions = acchField[nSeparator + 3];
        return true;
    }
    return false;
}

// The field is not terminated, so the lengths are compared before the bytes; "fuse" does not match
// a mount of type "fuse.sshfs".
bool IsMountType(const CMountLine& line, const char* pszType) {
    size_t cchType = strlen(pszType);
    return line.m_cchType == cchType && memcmp(line.m_pchType, pszType, cchType) == 0;
}

bool HasSuperOption(const CMountLine& line, const char* pszOption1, const char* pszOption2) {
    return HasOption(line.m_pchOptions, line.m_cchOptions, pszOption1, pszOption2);
}

bool HasOption(const char* pchOptions, size_t cchOptions, const char* pszOption1,
               const char* pszOption2) {
    size_t cchOption1 = strlen(pszOption1);
    size_t cchOption2 = pszOption2 != nullptr ? strlen(pszOption2) : 0;
    const char* pch = pchOptions;
    const char* pchEnd = pch + cchOptions;
    while (pch < pchEnd) {
        const char* pchComma = FindByte(pch, pchEnd, ',');
        size_t cch = static_cast<size_t>(pchComma - pch);
        // An empty option between two commas has length 0, as an absent second option does; the
        // test of cchOption2 keeps the two from matching and a null pszOption2 out of memcmp.
        if ((cch == cchOption1 && memcmp(pch, pszOption1, cch) == 0) ||
            (cchOption2 != 0 && cch == cchOption2 && memcmp(pch, pszOption2, cch) == 0)) {
            return true;
        }
        pch = pchComma + 1;
    }
    return false;
}

long DecodeMountText(const char* pchText, size_t cchText, char* szOut, size_t cbOut) {
    const char* pchEnd = pchText + cchText;
    size_t cchOut = 0;
    for (const char* pchIn = pchText; pchIn < pchEnd; ++cchOut) {
        // Keeps one byte free for the terminating zero before each byte is stored.
        if (cchOut + 1 >= cbOut) return -1;
        // Four bytes must remain before the digits are looked at, as the text may end right after
        // a backslash. The digits of \054 give 0, 5 << 3 and 4, together 44, a comma. A backslash
        // without three octal digits after it is copied as it stands.
        if (pchEnd - pchIn >= 4 && pchIn[0] == '\\' && IsOctal(pchIn[1]) && IsOctal(pchIn[2]) &&
            IsOctal(pchIn[3])) {
            szOut[cchOut] = static_cast<char>(((pchIn[1] - '0') << 6) | ((pchIn[2] - '0') << 3) |
                                              (pchIn[3] - '0'));
            pchIn += 4;
        } else {
            szOut[cchOut] = *pchIn++;
        }
    }
    szOut[cchOut] = '\0';
    return static_cast<long>(cchOut);
}

long DecodeSuperOption(const CMountLine& line, const char* pszKey, char* szOut, size_t cbOut) {
    const size_t cchKey = strlen(pszKey);
    const char* pch = line.m_pchOptions;
    const char* pchEnd = pch + line.m_cchOptions;
    while (pch < pchEnd) {
        const char* pchComma = static_cast<const char*>(memchr(pch, ',', pchEnd - pch));
        if (pchComma == nullptr) pchComma = pchEnd;
        size_t cch = static_cast<size_t>(pchComma - pch);
        // The key includes its "=", so a longer option name that starts alike does not match. The
        // first match decides, and an empty value gives 0, not -1.
        if (cch >= cchKey && memcmp(pch, pszKey, cchKey) == 0) {
            return DecodeMountText(pch + cchKey, cch - cchKey, szOut, cbOut);
        }
        pch = pchComma + 1;
    }
    return -1;
}

bool GetOverlayUpperDir(const CMountLine& line, char* szPath, size_t cbPath) {
    // The kernel's octal escapes first, into szPath.
    long nOut = DecodeSuperOption(line, "upperdir=", szPath, cbPath);
    if (nOut < 0) return false;
    size_t cchOut = static_cast<size_t>(nOut);
    // Then overlay's own: a backslash stands for the byte after it.
    size_t cchPath = 0;
    // Works in place: cchPath never gets ahead of i, so no byte is overwritten before it is read.
    // After the first pass "a\,b" becomes "a,b" here, and a doubled backslash becomes one. A
    // backslash that is the last byte has nothing to escape and is kept.
    for (size_t i = 0; i < cchOut; ++i) {
        if (szPath[i] == '\\' && i + 1 < cchOut) ++i;
        szPath[cchPath++] = szPath[i];
    }
    szPath[cchPath] = '\0';
    // An option present with an empty value counts as no upper directory.
    return cchPath > 0;
}
