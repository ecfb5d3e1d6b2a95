// Splitting of a Windows command line into an argument vector, by the rules
// of the C run-time start-up:
//  - The program's name comes first: quoted, it runs to the next double quote;
//    otherwise to the first space or tab.
//  - Arguments are separated by runs of spaces and tabs.
//  - A double quote opens or closes a quoted stretch, in which blanks belong to
//    the argument. Inside one, two double quotes in a row give one literal
//    double quote and close the stretch.
//  - 2n backslashes before a double quote give n backslashes and the quote
//    acts as above; 2n+1 give n backslashes and a literal double quote. Other
//    backslashes are literal.
//  - A lead byte of a double-byte character takes the next byte with it, so a
//    trail byte is never read as a quote, a backslash or a blank.
#pragma once

#include "framework/String.h"

// Tells whether a byte begins a double-byte character of the code page.
typedef int (*PFN_IS_LEAD_BYTE)(unsigned char ch);

// The arguments of one command line, kept in one buffer, each followed by a
// zero byte (an argument split from a command line holds none of its own).
// An allocation failure ends the process (AfxOutOfMemory).
class CCommandLineArgs {
public:
    CCommandLineArgs();
    ~CCommandLineArgs();
    CCommandLineArgs(const CCommandLineArgs&) = delete;
    CCommandLineArgs& operator=(const CCommandLineArgs&) = delete;

    // Element 0 is the program's name.
    int GetCount() const { return m_nCount; }
    // Argument nIndex, 0 <= nIndex < GetCount(), zero-terminated; valid until
    // the arguments change.
    const char* GetAt(int nIndex) const;

    // A vector of GetCount() pointers followed by a null pointer; valid until
    // the arguments change.
    const char* const* GetVector();

    void Add(const CString& strArg);

private:
    CString m_strArgs;
    int m_nCount;
    const char** m_ppszVector;
};

void AfxSplitCommandLine(const char* pszLine, PFN_IS_LEAD_BYTE pfnIsLeadByte,
                         CCommandLineArgs& rArgs);
