#include "text/TextValue.h"

#include "support/Support.h"

namespace {

CString FormatDecimal(unsigned long long nMagnitude, bool bNegative) {
    char szBuffer[21];
    char* pchEnd = szBuffer + sizeof szBuffer;
    char* pch = WriteDecimal(nMagnitude, pchEnd);
    if (bNegative) *--pch = '-';
    return CString(pch, static_cast<int>(pchEnd - pch));
}

// The magnitude is taken in unsigned arithmetic so that the most negative
// value converts without overflow.
CString FormatSigned(long long nValue) {
    unsigned long long nMagnitude = static_cast<unsigned long long>(nValue);
    if (nValue < 0) nMagnitude = 0 - nMagnitude;
    return FormatDecimal(nMagnitude, nValue < 0);
}

}  // namespace

CTextValue::CTextValue() = default;

CTextValue::CTextValue(const CString& strSrc) : CString(strSrc) {}

CTextValue::CTextValue(const CTextValue& strSrc) : CString(strSrc) {}

CTextValue::CTextValue(int nValue) : CString(FormatSigned(nValue)) {}

// long is 32 bits wide on Windows and 64 bits on LP64 systems; it is converted
// at its full width so that both give the value's own digits.
CTextValue::CTextValue(long nValue) : CString(FormatSigned(nValue)) {}

CTextValue::CTextValue(unsigned int nValue) : CString(FormatDecimal(nValue, false)) {}

CTextValue::CTextValue(unsigned long nValue) : CString(FormatDecimal(nValue, false)) {}

CTextValue::CTextValue(unsigned long long nValue) : CString(FormatDecimal(nValue, false)) {}

CTextValue::~CTextValue() {}

CTextValue& CTextValue::operator=(const CTextValue& strSrc) {
    CString::operator=(strSrc);
    return *this;
}

CTextValue& CTextValue::operator=(const char* psz) {
    CString::operator=(psz);
    return *this;
}
