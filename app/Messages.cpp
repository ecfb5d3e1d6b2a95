/*
 * Composes the text of each message box and hands it with a caption to the system layer; the exit
 * status is left to the callers.
 */
#include "app/Messages.h"

#include "text/TextValue.h"

namespace {

const char ERROR_CAPTION[] = "KOVA error message";

}  // namespace

void ShowUsage(CSystem& rSystem) {
    // The default directory and optional second pair restate what ReadRequests accepts, so the two
    // must change together.
    CString strUsage =
        "roomgauge usage error.\n\nroomgauge.exe syntax:\n\n"
        "    roomgauge  freeSpace1  [targetDir1 = c:\\]  [freeSpace2  targetDir2]";
    strUsage +=
        "\n\n       Where:\n\n          freeSpace1 : Free space to check for in Megabytes.\n\n";
    strUsage += "          targetDir1 : Target directory to check for freeSpace1.\n\n";
    strUsage += "          freeSpace2 : Free space to check for in Megabytes.\n\n";
    strUsage += "          targetDir2 : Target directory to check for freeSpace2.";
    rSystem.ShowMessageBox("KOVA free space check", strUsage);
}

void ShowNotAbsolute(CSystem& rSystem) {
    rSystem.ShowMessageBox(ERROR_CAPTION,
                           "Usage Error: Target directory must be an absolute pathname");
}

void ShowQueryFailed(CSystem& rSystem, DWORD dwRc, const char* pszDir, const char* pszReason) {
    // The cast makes codes above 2^31 - 1 negative: 0xFFFFFFFF shows as -1.
    CString strText = "Error with DDriveFree RC = " + CTextValue(static_cast<int>(dwRc));
    // With a null reason the box holds the code alone, and pszDir goes unused.
    if (pszReason != nullptr) {
        strText += "\nroomgauge: ";
        strText += pszDir;
        strText += ": ";
        strText += pszReason;
    }
    rSystem.ShowMessageBox(ERROR_CAPTION, strText);
}
