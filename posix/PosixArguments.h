// Linux paths on the command line of the Linux build.
//
// An argument that begins with '/' is an absolute POSIX path. It is handed on
// in the drive-letter form that the program's checks read and that the POSIX
// stand-in maps back to the same path: "c:" followed by the path with every
// '/' written as '\', so "/" is "c:\" and "/var/lib" is "c:\var\lib". Every
// other argument, a switch beginning with '-' included, stays as it is.
#pragma once

#include <stddef.h>

// Bytes the drive-letter form of a POSIX path of nLength bytes takes, its
// terminating zero included.
inline size_t DriveLetterFormSize(size_t nLength) { return nLength + 3; }

// Writes the drive-letter form of pszArg to pszOut, which has room for
// DriveLetterFormSize(strlen(pszArg)) bytes, and returns true; returns false
// and leaves pszOut alone when pszArg is not a POSIX path.
bool ToDriveLetterForm(const char* pszArg, char* pszOut);

// The argument vector with every POSIX path in its drive-letter form; element
// 0, the program's name, stays. Without a POSIX path it is ppszArgv itself;
// otherwise one block from pfnAlloc (the start-up passes the framework's
// AfxAlloc), which the program keeps for its whole run; null when pfnAlloc
// gives none.
const char* const* MapPosixPaths(int nArgc, const char* const* ppszArgv,
                                 void* (*pfnAlloc)(size_t nSize));
