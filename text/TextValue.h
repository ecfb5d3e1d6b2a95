// CTextValue: a framework string that can also be built from a number.
//
// Numbers are written in decimal with no leading zeros, blanks, plus sign or
// grouping; a negative value starts with a minus sign and zero is "0".
#pragma once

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
};
