// ReferenceSplit: the splitting of a Windows command line written the plain
// way, as a reference for AfxSplitCommandLine in the fuzzer. The line is
// first cut into characters (a lead byte and the byte after it are one
// character, a lead byte at the very end stands alone); the rules then look
// at characters only, so a trail byte can never act as a quote, a backslash
// or a blank.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

typedef int (*PFN_REFERENCE_IS_LEAD)(unsigned char ch);

inline std::vector<std::string> ReferenceSplit(const std::string& strLine,
                                               PFN_REFERENCE_IS_LEAD pfnIsLead) {
    // Each character as its first byte's offset and its length in bytes.
    struct Char {
        size_t nOffset, nLength;
    };
    std::vector<Char> arrChars;
    for (size_t i = 0; i < strLine.size(); i += arrChars.back().nLength) {
        bool bPair = pfnIsLead(static_cast<unsigned char>(strLine[i])) && i + 1 < strLine.size();
        arrChars.push_back(Char{i, bPair ? 2u : 1u});
    }
    auto text = [&](size_t i) { return strLine.substr(arrChars[i].nOffset, arrChars[i].nLength); };
    auto is = [&](size_t i, char ch) {
        return i < arrChars.size() && arrChars[i].nLength == 1 &&
               strLine[arrChars[i].nOffset] == ch;
    };
    auto isBlank = [&](size_t i) { return is(i, ' ') || is(i, '\t'); };

    std::vector<std::string> arrArgs;
    size_t i = 0;

    // The program's name: quoted, it runs to the next quote; otherwise to the
    // first blank. No backslash rule applies to it.
    std::string strName;
    if (is(0, '"')) {
        for (i = 1; i < arrChars.size() && !is(i, '"'); ++i) strName += text(i);
        if (i < arrChars.size()) ++i;
    } else {
        for (; i < arrChars.size() && !isBlank(i); ++i) strName += text(i);
    }
    arrArgs.push_back(strName);

    for (;;) {
        while (isBlank(i)) ++i;
        if (i >= arrChars.size()) break;

        std::string strArg;
        bool bQuoted = false;
        while (i < arrChars.size() && (bQuoted || !isBlank(i))) {
            if (is(i, '\\')) {
                size_t nBackslashes = 0;
                while (is(i, '\\')) {
                    ++nBackslashes;
                    ++i;
                }
                if (!is(i, '"')) {
                    strArg.append(nBackslashes, '\\');  // not before a quote: all literal
                } else if (nBackslashes % 2 == 1) {
                    strArg.append(nBackslashes / 2, '\\');
                    strArg += '"';  // an escaped quote
                    ++i;
                } else {
                    strArg.append(nBackslashes / 2, '\\');  // the quote is handled below
                }
            } else if (is(i, '"')) {
                if (bQuoted && is(i + 1, '"')) {
                    strArg += '"';  // "" inside quotes: one quote, and the stretch ends
                    i += 2;
                    bQuoted = false;
                } else {
                    bQuoted = !bQuoted;
                    ++i;
                }
            } else {
                strArg += text(i);
                ++i;
            }
        }
        arrArgs.push_back(strArg);
    }
    return arrArgs;
}
