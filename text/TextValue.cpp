#include "text/TextValue.h"

namespace {

// Divides rValue by 10 and returns the remainder, in steps of 16 bits whose
// partial dividends fit in 32 bits. On 32-bit targets a 64-bit division is a
// call into the compiler's helper library, and the Windows program would
// carry that helper's unwind records in a section of their own.
unsigned DivideByTen(unsigned long long& rValue) {
    unsigned long long nQuotient = 0;
    unsigned nRemainder = 0;
    for (int nShift = 48; nShift >= 0; nShift -= 16) {
        unsigned nDividend = nRemainder << 16 | static_cast<unsigned>(rValue >> nShift & 0xFFFF);
        nQuotient |= static_cast<unsigned long long>(nDividend / 10) << nShift;
        nRemainder = nDividend % 10;
    }
    rValue = nQuotient;
    return nRemainder;
}

// Decimal digits of nValue, written backwards from the end of a buffer of 21
// bytes (room for 2^64 - 1 and a minus sign); returns the first byte.
char* FormatUnsigned(unsigned long long nValue, char* pchEnd) {
    char* pch = pchEnd;
    do {
        *--pch = static_cast<char>('0' + DivideByTen(nValue));
    } while (nValue != 0);
    return pch;
}

CString FormatDecimal(unsigned long long nMagnitude, bool bNegative) {
    char szBuffer[21];
    char* pchEnd = szBuffer + sizeof szBuffer;
    char* pch = FormatUnsigned(nMagnitude, pchEnd);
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
