#include "posix/FileRoom.h"

uint64_t LargestFileIn(const CFileSystemFacts&, uint64_t nFreeBytes) { return nFreeBytes; }
