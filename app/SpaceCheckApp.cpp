#include "app/SpaceCheckApp.h"

#include "app/Messages.h"
#include "app/SpaceCheckCommandLineInfo.h"
#include "framework/Saturate.h"
#include "sysquery/DriveFree.h"
#include "text/TextValue.h"

namespace {

const uint64_t MAX_COUNT = UINT64_MAX;

bool IsSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

char ToUpper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

bool IsDriveLetter(char ch) {
    char chUpper = ToUpper(ch);
    return chUpper >= 'C' && chUpper <= 'Z';
}

enum NDirCheck { DirOk, DirUsageError, DirNotAbsolute };

// Completes "d" and "d:" to "d:\" and checks for "<letter>:\". The letter test
// comes last, so "a:x" is reported as not absolute.
NDirCheck NormaliseTargetDir(CString& strDir) {
    if (strDir.GetLength() == 1) strDir += ":\\";
    if (strDir.GetLength() < 2 || strDir[1] != ':') return DirUsageError;
    if (strDir.GetLength() == 2) strDir += "\\";
    if (strDir[2] != '\\') return DirNotAbsolute;
    if (!IsDriveLetter(strDir[0])) return DirUsageError;
    return DirOk;
}

// One check of a drive, as an exit status. A failed query shows its code; the
// status is then the code itself for the first drive, and 99 for the second.
int CheckDrive(const CString& strDir, uint64_t nMegabytes, bool bFirstDrive) {
    uint64_t nFreeBytes = 0;
    DWORD dwRc = DDriveFree(strDir, nFreeBytes);
    if (dwRc == ERROR_PATH_NOT_FOUND) return EXIT_PATH_NOT_FOUND;
    if (dwRc != ERROR_SUCCESS) {
        ShowError("Error with DDriveFree RC = " + CTextValue(static_cast<int>(dwRc)));
        return bFirstDrive ? static_cast<int>(dwRc) : EXIT_USAGE_ERROR;
    }
    uint64_t nRequiredBytes = 0;
    if (!RequiredBytes(nMegabytes, nRequiredBytes) || nFreeBytes < nRequiredBytes) {
        return EXIT_TOO_LITTLE_SPACE;
    }
    return EXIT_ENOUGH_SPACE;
}

}  // namespace

bool ReadMegabyteCount(const char* pszText, uint64_t& nMegabytes) {
    const char* pch = pszText;
    while (IsSpace(*pch)) ++pch;
    bool bNegative = false;
    if (*pch == '+' || *pch == '-') bNegative = *pch++ == '-';
    if (*pch < '0' || *pch > '9') return false;

    uint64_t nValue = 0;
    bool bOverflow = false;
    for (; *pch >= '0' && *pch <= '9'; ++pch) {
        if (__builtin_mul_overflow(nValue, 10u, &nValue) ||
            __builtin_add_overflow(nValue, static_cast<uint64_t>(*pch - '0'), &nValue)) {
            bOverflow = true;
        }
    }
    if (bOverflow) {
        nMegabytes = MAX_COUNT;
    } else {
        nMegabytes = bNegative ? 0 - nValue : nValue;
    }
    return true;
}

bool RequiredBytes(uint64_t nMegabytes, uint64_t& nBytes) {
    return !__builtin_mul_overflow(nMegabytes, uint64_t{1000000}, &nBytes);
}

CSpaceCheckApp::CSpaceCheckApp() : CWinApp(nullptr), m_nExitStatus(EXIT_ENOUGH_SPACE) {}

CSpaceCheckApp::~CSpaceCheckApp() {}

int CSpaceCheckApp::ExitInstance() { return m_nExitStatus; }

int CSpaceCheckApp::InitInstance() {
    CSpaceCheckCommandLineInfo cmdInfo;
    CString strDir1;
    CString strDir2;
    uint64_t nFreeSpace1 = 0;
    uint64_t nFreeSpace2 = 0;
    bool bTwoChecks = false;

    ParseCommandLine(cmdInfo);

    if (cmdInfo.m_strFreeSpace1.IsEmpty() || !cmdInfo.m_strSwitch1.IsEmpty() ||
        !ReadMegabyteCount(cmdInfo.m_strFreeSpace1, nFreeSpace1)) {
        ShowUsage();
        m_nExitStatus = EXIT_USAGE_ERROR;
        return false;
    }

    if (cmdInfo.m_strTargetDir1.IsEmpty()) {
        strDir1 = "c:\\";
    } else {
        strDir1 = cmdInfo.m_strTargetDir1;
        if (!cmdInfo.m_strFreeSpace2.IsEmpty()) {
            if (!ReadMegabyteCount(cmdInfo.m_strFreeSpace2, nFreeSpace2) ||
                cmdInfo.m_strTargetDir2.IsEmpty()) {
                ShowUsage();
                m_nExitStatus = EXIT_USAGE_ERROR;
                return false;
            }
            bTwoChecks = true;
            strDir2 = cmdInfo.m_strTargetDir2;
        }
    }

    NDirCheck nCheck = NormaliseTargetDir(strDir1);
    if (nCheck == DirOk && bTwoChecks) nCheck = NormaliseTargetDir(strDir2);
    if (nCheck == DirUsageError) {
        ShowUsage();
        m_nExitStatus = EXIT_USAGE_ERROR;
        return false;
    }
    if (nCheck == DirNotAbsolute) {
        ShowError("Usage Error: Target directory must be an absolute pathname");
        m_nExitStatus = EXIT_USAGE_ERROR;
        return false;
    }

    // Two requests on one volume draw on the same free space: each directory
    // must hold their sum. Both are still asked, in order, since a directory
    // under the same letter may be missing or the mount point of another,
    // smaller volume.
    if (bTwoChecks && IsSameVolume(strDir1, strDir2)) {
        nFreeSpace1 = SaturatingAdd(nFreeSpace1, nFreeSpace2);
        nFreeSpace2 = nFreeSpace1;
    }

    m_nExitStatus = CheckDrive(strDir1, nFreeSpace1, true);
    if (m_nExitStatus == EXIT_ENOUGH_SPACE && bTwoChecks) {
        m_nExitStatus = CheckDrive(strDir2, nFreeSpace2, false);
    }
    return false;
}
