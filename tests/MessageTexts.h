// The captions and texts of the program's message boxes, as a user reads them,
// written out here once for every test that checks a box.
#pragma once

const char USAGE_CAPTION[] = "KOVA free space check";
const char ERROR_CAPTION[] = "KOVA error message";
const char USAGE_TEXT[] =
    "roomgauge usage error.\n\nroomgauge.exe syntax:\n\n"
    "    roomgauge  freeSpace1  [targetDir1 = c:\\]  [freeSpace2  targetDir2]"
    "\n\n       Where:\n\n          freeSpace1 : Free space to check for in Megabytes.\n\n"
    "          targetDir1 : Target directory to check for freeSpace1.\n\n"
    "          freeSpace2 : Free space to check for in Megabytes.\n\n"
    "          targetDir2 : Target directory to check for freeSpace2.";
const char ABSOLUTE_PATH_TEXT[] = "Usage Error: Target directory must be an absolute pathname";
