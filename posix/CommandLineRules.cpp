// The Linux program's command-line conventions: '-' alone is a switch
// character, since '/' begins a path; an absolute POSIX path is a target of
// its own form; a drive letter alone is a relative name.
#include "system/Platform.h"

bool PlatformIsSwitchCharacter(char ch) { return ch == '-'; }

bool PlatformIsNativeDirectory(const char* pszDir) { return pszDir[0] == '/'; }

bool PlatformCompletesDriveLetter() { return false; }
