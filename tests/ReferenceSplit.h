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
    std::vector<std::string> arrChars;
    for (size_t i = 0; i < strLine.size(); ++i) {
        size_t nLength =
            pfnIsLead(static_cast<unsigned char>(strLine[i])) && i + 1 < strLine.size() ? 2 : 1;
        arrChars.push_back(strLine.substr(i, nLength));
        i += nLength - 1;
    }
    auto is = [&](size_t i, char ch) {
        return i < arrChars.size() && arrChars[i] == std::string(1, ch);
    };
    auto isBlank = [&](size_t i) { return is(i, ' ') || is(i, '\t'); };

    std::vector<std::string> arrArgs;
    size_t i = 0;

    // The program's name: quoted, it runs to the next quote; otherwise to the
    // first blank. No backslash rule applies to it.
    std::string strName;
    if (is(0, '"')) {
        for (i = 1; i < arrChars.size() && !is(i, '"'); ++i) strName += arrChars[i];
        if (i < arrChars.size()) ++i;
    } else {
        for (; i < arrChars.size() && !isBlank(i); ++i) strName += arrChars[i];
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
                strArg += arrChars[i];
                ++i;
            }
        }
        arrArgs.push_back(strArg);
    }
    return arrArgs;
}
