// CTextValue: a framework string that can also be built from a number.
//
// Numbers are written in decimal with no leading zeros, blanks, plus sign or
// grouping; a negative value starts with a minus sign and zero is "0".
#pragma once

#include <stdint.h>

#include "framework/String.h"

class CTextValue : public CString {
public:
    CTextValue();
    CTextValue(const CString& strSrc);
    CTextValue(const CTextValue& strSrc);
    CTextValue(int nValue);
    CTextValue(long nValue);
    CTextValue(unsigned int nValue);
    CTextValue(unsigned long nValue);
    CTextValue(unsigned long long nValue);
    virtual ~CTextValue();

    CTextValue& operator=(const CTextValue& strSrc);
    CTextValue& operator=(const char* psz);  // a null pointer gives the empty text

    // Matching (TextMatch.cpp). Each answers 1 or 0 and leaves the text as it
    // is. Bytes are compared by value; a double-byte character is two bytes.

    // The last byte is ch; never true for the empty text.
    int EndsWith(char ch) const;
    // The text ends with the zero-terminated pszSuffix, byte for byte.
    int EndsWith(const char* pszSuffix) const;
    // As EndsWith, with only the ASCII letters A-Z folded to a-z; no locale.
    int EndsWithNoCase(const char* pszSuffix) const;

    // The whole text matches the pattern: '*' stands for any run of bytes, '?'
    // for any one byte, every other byte for itself. There is no escape, and
    // '*' and '?' in the text are ordinary bytes. Allocates nothing.
    int Matches(const char* pszPattern) const;
    // The same for the first nCount bytes of pchPattern, which are read and
    // nothing past them; a zero byte among them is an ordinary pattern byte.
    int Matches(const char* pchPattern, uint32_t nCount) const;
};
