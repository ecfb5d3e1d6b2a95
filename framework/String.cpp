#include "framework/String.h"

#include <limits.h>
#include <string.h>

#include "framework/Memory.h"
#include "framework/Object.h"

char CString::s_chNil = '\0';

CString::CString() : m_pchData(&s_chNil), m_nLength(0), m_nAllocLength(0) {}

CString::CString(const char* psz) : CString() { *this = psz; }

CString::CString(const char* pch, int nLength) : CString() { AssignCopy(pch, nLength); }

CString::CString(const CString& strSrc) : CString() {
    AssignCopy(strSrc.m_pchData, strSrc.m_nLength);
}

CString::~CString() { FreeData(); }

CString& CString::operator=(const CString& strSrc) {
    if (this != &strSrc) AssignCopy(strSrc.m_pchData, strSrc.m_nLength);
    return *this;
}

CString& CString::operator=(const char* psz) {
    if (psz == nullptr) {
        Empty();
        return *this;
    }
    size_t nLen = strlen(psz);
    if (nLen > INT_MAX) AfxOutOfMemory();
    AssignCopy(psz, static_cast<int>(nLen));
    return *this;
}

void CString::Empty() {
    FreeData();
    m_pchData = &s_chNil;
    m_nLength = 0;
    m_nAllocLength = 0;
}

void CString::FreeData() {
    if (m_pchData != &s_chNil) AfxFree(m_pchData);
}

// pch may point into this string's own buffer, so the new buffer is filled
// before the old one is released.
void CString::AssignCopy(const char* pch, int nLength) {
    if (nLength <= 0) {
        Empty();
        return;
    }
    char* pchNew = static_cast<char*>(AfxAlloc(static_cast<size_t>(nLength) + 1));
    if (pchNew == nullptr) AfxOutOfMemory();
    memcpy(pchNew, pch, static_cast<size_t>(nLength));
    pchNew[nLength] = '\0';
    FreeData();
    m_pchData = pchNew;
    m_nLength = nLength;
    m_nAllocLength = nLength;
}

// A string built piece by piece (the command-line splitting appends byte by
// byte) must not be copied whole for every piece: the buffer grows to at least
// twice its size, so appending n bytes costs O(n) copying and O(log n)
// allocations. pch may point into this string's own buffer: it is read before
// the old buffer is released, and within the buffer it lies before the bytes
// written.
void CString::Append(const char* pch, int nLength) {
    if (nLength <= 0) return;
    if (nLength > INT_MAX - m_nLength) AfxOutOfMemory();
    int nNewLength = m_nLength + nLength;
    if (nNewLength > m_nAllocLength) {
        int nNewAlloc = m_nAllocLength > INT_MAX / 2 ? INT_MAX : m_nAllocLength * 2;
        if (nNewAlloc < nNewLength) nNewAlloc = nNewLength;
        char* pchNew = static_cast<char*>(AfxAlloc(static_cast<size_t>(nNewAlloc) + 1));
        if (pchNew == nullptr) AfxOutOfMemory();
        memcpy(pchNew, m_pchData, static_cast<size_t>(m_nLength));
        memcpy(pchNew + m_nLength, pch, static_cast<size_t>(nLength));
        FreeData();
        m_pchData = pchNew;
        m_nAllocLength = nNewAlloc;
    } else {
        memcpy(m_pchData + m_nLength, pch, static_cast<size_t>(nLength));
    }
    m_pchData[nNewLength] = '\0';
    m_nLength = nNewLength;
}

CString CString::Right(int nCount) const {
    if (nCount <= 0) return CString();
    if (nCount >= m_nLength) return *this;
    return CString(m_pchData + (m_nLength - nCount), nCount);
}

int CString::Compare(const char* psz) const { return strcmp(m_pchData, psz); }

CString& CString::operator+=(const CString& strSrc) {
    Append(strSrc.m_pchData, strSrc.m_nLength);
    return *this;
}

CString& CString::operator+=(const char* psz) {
    if (psz != nullptr) {
        size_t nLen = strlen(psz);
        if (nLen > INT_MAX) AfxOutOfMemory();
        Append(psz, static_cast<int>(nLen));
    }
    return *this;
}

CString& CString::operator+=(char ch) {
    Append(&ch, 1);
    return *this;
}

CString operator+(const CString& str1, const CString& str2) {
    CString strResult(str1);
    strResult += str2;
    return strResult;
}

CString operator+(const CString& str, const char* psz) {
    CString strResult(str);
    strResult += psz;
    return strResult;
}

CString operator+(const char* psz, const CString& str) {
    CString strResult(psz);
    strResult += str;
    return strResult;
}

bool operator==(const CString& str1, const CString& str2) {
    return str1.GetLength() == str2.GetLength() &&
           memcmp(str1.GetString(), str2.GetString(), static_cast<size_t>(str1.GetLength())) == 0;
}

bool operator==(const CString& str, const char* psz) { return str.Compare(psz) == 0; }

bool operator!=(const CString& str1, const CString& str2) { return !(str1 == str2); }

bool operator!=(const CString& str, const char* psz) { return !(str == psz); }
