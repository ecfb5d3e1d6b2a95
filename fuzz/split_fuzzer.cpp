// libFuzzer target: AfxSplitCommandLine against the plain reference, and the
// round trip of an argument list through Windows quoting.
//
// Input: a flags byte, then the bytes. Bit 0 of the flags picks the code page:
// set, a double-byte one whose lead bytes are those of Shift JIS (0x81-0x9F,
// 0xE0-0xFC); clear, one without lead bytes.
//  - Splitting: the bytes up to the first zero byte are the command line; its
//    split must equal the reference's.
//  - Round trip: the bytes cut at each zero byte are a program name and its
//    arguments; quoted by the Windows rules and joined by blanks, they must
//    split back into the same list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/CommandLineSplit.h"
#include "tests/ReferenceSplit.h"

namespace {

int NoLeadBytes(unsigned char) { return 0; }

int ShiftJisLeadByte(unsigned char ch) {
    return (ch >= 0x81 && ch <= 0x9F) || (ch >= 0xE0 && ch <= 0xFC) ? 1 : 0;
}

void PrintBytes(const char* pszLabel, const std::string& str) {
    fprintf(stderr, "%s (%zu bytes):", pszLabel, str.size());
    for (unsigned char ch : str) fprintf(stderr, " %02x", ch);
    fprintf(stderr, "\n");
}

std::vector<std::string> Split(const std::string& strLine, PFN_IS_LEAD_BYTE pfnIsLead) {
    // Exactly sized, so that AddressSanitizer reports a read past the end.
    std::unique_ptr<char[]> pchLine(new char[strLine.size() + 1]);
    memcpy(pchLine.get(), strLine.c_str(), strLine.size() + 1);
    CCommandLineArgs args;
    AfxSplitCommandLine(pchLine.get(), pfnIsLead, args);

    std::vector<std::string> arrArgs;
    const char* const* ppszVector = args.GetVector();
    for (int i = 0; i < args.GetCount(); ++i) {
        const CString& strArg = args.GetAt(i);
        arrArgs.emplace_back(strArg.GetString(), static_cast<size_t>(strArg.GetLength()));
        if (strcmp(ppszVector[i], arrArgs.back().c_str()) != 0) {
            fprintf(stderr, "argument vector differs from the arguments at %d\n", i);
            abort();
        }
    }
    if (ppszVector[args.GetCount()] != nullptr) {
        fprintf(stderr, "argument vector does not end in a null pointer\n");
        abort();
    }
    return arrArgs;
}

void CompareSplits(const char* pszWhat, const std::string& strLine,
                   const std::vector<std::string>& arrExpected,
                   const std::vector<std::string>& arrGot) {
    if (arrGot == arrExpected) return;
    fprintf(stderr, "%s: the split differs\n", pszWhat);
    PrintBytes("line", strLine);
    for (const std::string& str : arrExpected) PrintBytes("  expected", str);
    for (const std::string& str : arrGot) PrintBytes("  got", str);
    abort();
}

// The characters of a text in the code page: one or two bytes each.
std::vector<std::string> CharactersOf(const std::string& str, PFN_IS_LEAD_BYTE pfnIsLead) {
    std::vector<std::string> arrChars;
    for (size_t i = 0; i < str.size(); ++i) {
        bool bPair = pfnIsLead(static_cast<unsigned char>(str[i])) && i + 1 < str.size();
        arrChars.push_back(str.substr(i, bPair ? 2 : 1));
        if (bPair) ++i;
    }
    return arrChars;
}

// A lead byte at the end of an argument would take the blank or quote after it
// along: such a text is not a string of the code page, so it is completed with
// a trail byte.
std::string Completed(const std::string& str, PFN_IS_LEAD_BYTE pfnIsLead) {
    std::vector<std::string> arrChars = CharactersOf(str, pfnIsLead);
    if (!arrChars.empty() && arrChars.back().size() == 1 &&
        pfnIsLead(static_cast<unsigned char>(arrChars.back()[0])))
        return str + "A";
    return str;
}

// The usual Windows quoting of one argument: left alone unless empty or
// holding a blank or quote; otherwise enclosed in quotes, with the backslashes
// before a quote (or before the closing quote) doubled and every quote
// escaped. Characters, not bytes, are walked, so that a trail byte that looks
// like a backslash or quote is copied as part of its character.
std::string Quoted(const std::string& strArg, PFN_IS_LEAD_BYTE pfnIsLead) {
    if (!strArg.empty() && strArg.find_first_of(" \t\n\v\"") == std::string::npos) return strArg;
    std::string strOut = "\"";
    size_t nBackslashes = 0;
    for (const std::string& strChar : CharactersOf(strArg, pfnIsLead)) {
        if (strChar == "\\") {
            ++nBackslashes;
            continue;
        }
        if (strChar == "\"") {
            strOut.append(2 * nBackslashes + 1, '\\');
        } else {
            strOut.append(nBackslashes, '\\');
        }
        nBackslashes = 0;
        strOut += strChar;
    }
    strOut.append(2 * nBackslashes, '\\');
    strOut += '"';
    return strOut;
}

void CheckRoundTrip(const std::string& strBytes, PFN_IS_LEAD_BYTE pfnIsLead) {
    std::vector<std::string> arrArgs;
    size_t nStart = 0;
    for (;;) {
        size_t nEnd = strBytes.find('\0', nStart);
        arrArgs.push_back(Completed(strBytes.substr(nStart, nEnd - nStart), pfnIsLead));
        if (nEnd == std::string::npos) break;
        nStart = nEnd + 1;
    }
    // The program's name is quoted without escapes: it cannot hold a quote.
    std::string strName;
    for (const std::string& strChar : CharactersOf(arrArgs[0], pfnIsLead))
        if (strChar != "\"") strName += strChar;
    arrArgs[0] = Completed(strName, pfnIsLead);

    std::string strLine = "\"" + arrArgs[0] + "\"";
    for (size_t i = 1; i < arrArgs.size(); ++i) strLine += " " + Quoted(arrArgs[i], pfnIsLead);
    CompareSplits("round trip", strLine, arrArgs, Split(strLine, pfnIsLead));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbData, size_t nSize) {
    if (nSize < 1) return 0;
    PFN_IS_LEAD_BYTE pfnIsLead = (pbData[0] & 1) != 0 ? ShiftJisLeadByte : NoLeadBytes;
    std::string strBytes(reinterpret_cast<const char*>(pbData + 1), nSize - 1);

    std::string strLine = strBytes.substr(0, strBytes.find('\0'));
    CompareSplits("split", strLine, ReferenceSplit(strLine, pfnIsLead), Split(strLine, pfnIsLead));

    CheckRoundTrip(strBytes, pfnIsLead);
    return 0;
}
