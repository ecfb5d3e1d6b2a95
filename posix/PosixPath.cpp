/*
 * Keeps the caller's own pointer, which must then outlive the object, unless a drive-letter form
 * needs a mapped copy.
 */
#include "posix/PosixPath.h"

#include <string.h>

#include "system/Platform.h"

CPosixPath::CPosixPath(const char* pszDir) : m_pszMapped(nullptr), m_pszPath(pszDir) {
    if (PlatformIsNativeDirectory(pszDir) || pszDir[0] == '\0' || pszDir[1] != ':') return;
    const char* pszAfterLetter = pszDir + 2;
    // The terminating zero is counted, so the loop copies it too: "d:\a" takes 3 bytes.
    size_t cbPath = strlen(pszAfterLetter) + 1;
    m_pszMapped = static_cast<char*>(PlatformAllocOrEnd(cbPath));
    for (size_t i = 0; i < cbPath; ++i) {
        m_pszMapped[i] = pszAfterLetter[i] == '\\' ? '/' : pszAfterLetter[i];
    }
    m_pszPath = m_pszMapped;
}

CPosixPath::~CPosixPath() { PlatformFree(m_pszMapped); }
