/*
 * Rewrites absolute POSIX paths in an argument vector to drive-letter form. MapPosixPaths goes
 * over the arguments twice, first to add up the bytes and then to write the texts through
 * ToDriveLetterForm. Both passes use the same path test, so the texts fit the block.
 */
#include "posix/PosixArguments.h"

#include <string.h>

#include "system/Platform.h"

namespace {

bool IsPosixPath(const char* pszArg) { return pszArg[0] == '/'; }

}  // namespace

bool ToDriveLetterForm(const char* pszArg, char* pszOut) {
    if (!IsPosixPath(pszArg)) return false;
    pszOut[0] = 'c';
    pszOut[1] = ':';
    size_t i = 0;
    // The test comes after the copy, so the terminating zero is written too: "/" becomes 'c', ':',
    // '\' and zero, the 4 bytes of DriveLetterFormSize(1).
    do {
        pszOut[i + 2] = pszArg[i] == '/' ? '\\' : pszArg[i];
    } while (pszArg[i++] != '\0');
    return true;
}

const char* const* MapPosixPaths(int nArgc, const char* const* ppszArgv,
                                 void* (*pfnAlloc)(size_t nSize)) {
    size_t cbStrings = 0;
    for (int i = 1; i < nArgc; ++i) {
        if (IsPosixPath(ppszArgv[i])) cbStrings += DriveLetterFormSize(strlen(ppszArgv[i]));
    }
    // A path adds at least 4 bytes, so zero means that none was found.
    if (cbStrings == 0) return ppszArgv;

    // The new vector (with its terminating null pointer) and the texts it
    // points to, in one block.
    size_t cbVector = (static_cast<size_t>(nArgc) + 1) * sizeof(const char*);
    void* pvBlock = pfnAlloc(cbVector + cbStrings);
    if (pvBlock == nullptr) return nullptr;
    const char** ppszMapped = static_cast<const char**>(pvBlock);
    char* pchText = static_cast<char*>(pvBlock) + cbVector;
    ppszMapped[0] = ppszArgv[0];
    for (int i = 1; i < nArgc; ++i) {
        if (ToDriveLetterForm(ppszArgv[i], pchText)) {
            ppszMapped[i] = pchText;
            pchText += strlen(pchText) + 1;
        } else {
            // The string is shared with the old vector and must live as long as the new one.
            ppszMapped[i] = ppszArgv[i];
        }
    }
    ppszMapped[nArgc] = nullptr;
    return ppszMapped;
}

const char* const* PlatformArguments(int nArgc, const char* const* ppszArgv,
                                     void* (*pfnAlloc)(size_t nSize)) {
    return MapPosixPaths(nArgc, ppszArgv, pfnAlloc);
}
