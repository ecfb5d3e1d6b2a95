#include "app/SpaceCheckApp.h"

#include "app/Messages.h"
#include "app/SpaceCheckCommandLineInfo.h"
#include "support/Support.h"
#include "system/Platform.h"

namespace {

// One request of the command line: megabytes required in a target directory.
struct CRequest {
    uint64_t m_nMegabytes = 0;
    CString m_strDir;
};

// Whether the command line can be run, and if not, which message it gets.
enum NArguments { ArgumentsOk, ArgumentsUsageError, ArgumentsNotAbsolute };

bool IsSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

bool IsDriveLetter(char ch) {
    char chUpper = AsciiToUpper(ch);
    return chUpper >= 'C' && chUpper <= 'Z';
}

// Whether the text after a count's digits says that the count means more than
// its digits: a fraction or a group of digits ("2.9", "1,000", "1 000"), a
// unit above the megabyte or an exponent ("2GB", "5 t", "1e6"), the binary
// megabyte ("100MiB", "100Mi"), or after a lone 0 a radix ("0x10"). Blanks may
// stand between the digits and what follows them. Any other text after the
// digits ("5MB", "500k", "2.") says nothing more.
bool MeansMoreThanItReads(const char* pch, bool bLoneZero) {
    char chRadix = AsciiToUpper(*pch);
    if (bLoneZero && (chRadix == 'X' || ((chRadix == 'B' || chRadix == 'O') && IsDigit(pch[1])))) {
        return true;
    }
    while (IsSpace(*pch)) ++pch;
    if (IsDigit(*pch)) return true;
    if ((*pch == '.' || *pch == ',' || *pch == '\'' || *pch == '_') && IsDigit(pch[1])) return true;
    switch (AsciiToUpper(*pch)) {
        case 'G':  // giga, and tera to yotta; E is also an exponent
        case 'T':
        case 'P':
        case 'E':
        case 'Z':
        case 'Y':
            return true;
        case 'M':
            return AsciiToUpper(pch[1]) == 'I';
        default:
            return false;
    }
}

// A directory in the platform's own form is taken as it stands. Otherwise it
// must be "<letter>:\", where the platform completes a drive letter alone ("d"
// and "d:" to "d:\"); elsewhere such a text is a relative name, not absolute.
// The letter test comes last, so "a:x" is reported as not absolute.
NArguments NormaliseTargetDir(CString& strDir) {
    if (PlatformIsNativeDirectory(strDir)) return ArgumentsOk;
    if (PlatformCompletesDriveLetter()) {
        if (strDir.GetLength() == 1) strDir += ":\\";
        if (strDir.GetLength() < 2 || strDir[1] != ':') return ArgumentsUsageError;
        if (strDir.GetLength() == 2) strDir += "\\";
    } else if (strDir.GetLength() < 3 || strDir[1] != ':') {
        return ArgumentsNotAbsolute;
    }
    if (strDir[2] != '\\') return ArgumentsNotAbsolute;
    if (!IsDriveLetter(strDir[0])) return ArgumentsUsageError;
    return ArgumentsOk;
}

// The one or two requests of the collected arguments, tested in this order:
// a first amount that is a number, no switch and no argument dropped; the
// first directory (c:\ when there is none, and then no second request); a
// second amount that is a number, with its directory; then the first
// directory's form and the second's. Nothing is queried before all of them
// pass.
NArguments ReadRequests(const CSpaceCheckCommandLineInfo& cmdInfo, CRequest (&arrRequests)[2],
                        int& nRequests) {
    nRequests = 0;
    if (cmdInfo.m_strFreeSpace1.IsEmpty() || !cmdInfo.m_strSwitch1.IsEmpty() ||
        cmdInfo.m_bParameterDropped ||
        !ReadMegabyteCount(cmdInfo.m_strFreeSpace1, arrRequests[0].m_nMegabytes)) {
        return ArgumentsUsageError;
    }
    nRequests = 1;
    if (cmdInfo.m_strTargetDir1.IsEmpty()) {
        arrRequests[0].m_strDir = "c:\\";
    } else {
        arrRequests[0].m_strDir = cmdInfo.m_strTargetDir1;
        if (!cmdInfo.m_strFreeSpace2.IsEmpty()) {
            if (!ReadMegabyteCount(cmdInfo.m_strFreeSpace2, arrRequests[1].m_nMegabytes) ||
                cmdInfo.m_strTargetDir2.IsEmpty()) {
                return ArgumentsUsageError;
            }
            arrRequests[1].m_strDir = cmdInfo.m_strTargetDir2;
            nRequests = 2;
        }
    }
    for (int i = 0; i < nRequests; ++i) {
        NArguments nDir = NormaliseTargetDir(arrRequests[i].m_strDir);
        if (nDir != ArgumentsOk) return nDir;
    }
    return ArgumentsOk;
}

// The exit status of a query that failed with dwRc (never 0): 15 for a path
// that is not there, without a message; any other code is shown in the error
// box, with the system's reason where it gave one, and is the status itself
// for the first query, 99 for the second.
int StatusOfFailedQuery(CSystem& rSystem, const CRequest& request, DWORD dwRc,
                        const char* pszReason, int nQuery) {
    if (dwRc == ERROR_PATH_NOT_FOUND) return EXIT_PATH_NOT_FOUND;
    ShowQueryFailed(rSystem, dwRc, request.m_strDir, pszReason);
    return nQuery == 0 ? static_cast<int>(dwRc) : EXIT_USAGE_ERROR;
}

// One request checked, as an exit status; nQuery counts from 0.
int CheckRequest(CSystem& rSystem, const CRequest& request, int nQuery) {
    uint64_t nFreeBytes = 0;
    const char* pszReason = nullptr;
    DWORD dwRc = rSystem.GetFreeBytes(request.m_strDir, nFreeBytes, pszReason);
    if (dwRc != ERROR_SUCCESS)
        return StatusOfFailedQuery(rSystem, request, dwRc, pszReason, nQuery);
    uint64_t nRequiredBytes = 0;
    if (!RequiredBytes(request.m_nMegabytes, nRequiredBytes) || nFreeBytes < nRequiredBytes) {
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
    if (!IsDigit(*pch)) return false;

    const char* pchDigits = pch;
    uint64_t nValue = 0;
    bool bFits = true;
    for (; IsDigit(*pch); ++pch) {
        bFits = bFits && CheckedMultiplyAdd(nValue, 10, static_cast<uint64_t>(*pch - '0'), nValue);
    }
    if (MeansMoreThanItReads(pch, pch - pchDigits == 1 && *pchDigits == '0')) return false;
    if (!bFits) {
        nMegabytes = UINT64_MAX;
    } else {
        nMegabytes = bNegative ? 0 - nValue : nValue;
    }
    return true;
}

bool RequiredBytes(uint64_t nMegabytes, uint64_t& nBytes) {
    return CheckedMultiply(nMegabytes, 1000000, nBytes);
}

CSpaceCheckApp::CSpaceCheckApp() : CWinApp(nullptr), m_nExitStatus(EXIT_ENOUGH_SPACE) {}

CSpaceCheckApp::~CSpaceCheckApp() {}

int CSpaceCheckApp::ExitInstance() { return m_nExitStatus; }

BOOL CSpaceCheckApp::InitInstance() {
    CSpaceCheckCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);

    CRequest arrRequests[2];
    int nRequests = 0;
    NArguments nArguments = ReadRequests(cmdInfo, arrRequests, nRequests);
    if (nArguments != ArgumentsOk) {
        if (nArguments == ArgumentsNotAbsolute) {
            ShowNotAbsolute(GetSystem());
        } else {
            ShowUsage(GetSystem());
        }
        m_nExitStatus = EXIT_USAGE_ERROR;
        return FALSE;
    }

    // Two requests on one volume draw on the same free space: each directory
    // must hold their sum. Both are still asked, in order, since a directory
    // under the same letter may be missing or the mount point of another,
    // smaller volume.
    if (nRequests == 2 &&
        GetSystem().IsSameVolume(arrRequests[0].m_strDir, arrRequests[1].m_strDir)) {
        uint64_t nSum = SaturatingAdd(arrRequests[0].m_nMegabytes, arrRequests[1].m_nMegabytes);
        arrRequests[0].m_nMegabytes = arrRequests[1].m_nMegabytes = nSum;
    }

    // In order; a request is checked only when the one before passed.
    m_nExitStatus = EXIT_ENOUGH_SPACE;
    for (int i = 0; i < nRequests && m_nExitStatus == EXIT_ENOUGH_SPACE; ++i) {
        m_nExitStatus = CheckRequest(GetSystem(), arrRequests[i], i);
    }
    return FALSE;
}
