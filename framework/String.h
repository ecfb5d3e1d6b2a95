// CString: the framework's 8-bit, length-counted string.
//
// Texts may hold any byte, a zero byte included; the buffer always carries a
// terminating zero past the length so that the text can be handed to C calls.
// An allocation failure, or a text longer than INT_MAX bytes, ends the process
// with status 8 (AfxOutOfMemory, see Object.h).
#pragma once

#include <stddef.h>

class CString {
public:
    CString();
    CString(const char* psz);  // a null pointer gives the empty string
    CString(const char* pch, int nLength);
    CString(const CString& strSrc);
    ~CString();

    CString& operator=(const CString& strSrc);
    CString& operator=(const char* psz);  // a null pointer gives the empty string

    int GetLength() const { return m_nLength; }
    bool IsEmpty() const { return m_nLength == 0; }
    void Empty();

    // Byte at nIndex, 0 <= nIndex < GetLength().
    char GetAt(int nIndex) const { return m_pchData[nIndex]; }
    char operator[](int nIndex) const { return m_pchData[nIndex]; }
    operator const char*() const { return m_pchData; }
    const char* GetString() const { return m_pchData; }

    // The last nCount bytes, or the whole text when nCount reaches its length.
    CString Right(int nCount) const;

    // Byte-wise comparison with a zero-terminated text (stops at the first
    // zero byte on either side): < 0, 0 or > 0.
    int Compare(const char* psz) const;

    CString& operator+=(const CString& strSrc);
    CString& operator+=(const char* psz);
    CString& operator+=(char ch);

    friend CString operator+(const CString& str1, const CString& str2);
    friend CString operator+(const CString& str, const char* psz);
    friend CString operator+(const char* psz, const CString& str);

private:
    void AssignCopy(const char* pch, int nLength);
    void Append(const char* pch, int nLength);
    void FreeData();

    char* m_pchData;  // never null; points at s_chNil while empty
    int m_nLength;
    int m_nAllocLength;  // bytes of text the buffer holds, the terminator not counted
    static char s_chNil;
};

bool operator==(const CString& str1, const CString& str2);
bool operator==(const CString& str, const char* psz);
bool operator!=(const CString& str1, const CString& str2);
bool operator!=(const CString& str, const char* psz);
