#include "app/Messages.h"

void ShowUsage(CWin32Api& rSystem) {
    CString strUsage =
        "roomgauge usage error.\n\nroomgauge.exe syntax:\n\n"
        "    roomgauge  freeSpace1  [targetDir1 = c:\\]  [freeSpace2  targetDir2]";
    strUsage +=
        "\n\n       Where:\n\n          freeSpace1 : Free space to check for in Megabytes.\n\n";
    strUsage += "          targetDir1 : Target directory to check for freeSpace1.\n\n";
    strUsage += "          freeSpace2 : Free space to check for in Megabytes.\n\n";
    strUsage += "          targetDir2 : Target directory to check for freeSpace2.";
    rSystem.MessageBoxA(nullptr, strUsage, "KOVA free space check", MB_ICONERROR);
}

void ShowError(CWin32Api& rSystem, const CString& strText) {
    rSystem.MessageBoxA(nullptr, strText, "KOVA error message", MB_ICONERROR);
}
