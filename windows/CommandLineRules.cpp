// Windows's command-line conventions: either switch character, and no target
// but the drive-letter forms that the check run reads, a letter alone among
// them.
#include "system/Platform.h"

bool PlatformIsSwitchCharacter(char ch) { return ch == '-' || ch == '/'; }

bool PlatformIsNativeDirectory(const char*) { return false; }

bool PlatformCompletesDriveLetter() { return true; }
