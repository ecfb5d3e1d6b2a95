// The Windows side of what the system layer decides beyond the Win32 calls.
#include "win32/Win32.h"

namespace {
char ToUpperAscii(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}
}  // namespace

// One drive letter is one volume; the directories are not looked at further.
int IsSameVolume(LPCSTR pszDir1, LPCSTR pszDir2) {
    return ToUpperAscii(pszDir1[0]) == ToUpperAscii(pszDir2[0]) ? 1 : 0;
}
