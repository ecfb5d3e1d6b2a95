// The manual page held to the code: its table of the codes a failed query
// gives on Linux is what Win32ErrorFromErrno gives for each errno it names.
#include <errno.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "posix/PosixSystem.h"
#include "system/Win32Types.h"

namespace {

// A row of the manual page's table of the codes a failed query gives on Linux.
struct ErrnoRow {
    DWORD dwCode;
    std::vector<std::string> arrNames;  // the errno names the row gives (".Er ENAME")
    bool bRest;                         // the row of every errno not named
};

// The table from the page's source: the compact list in EXIT STATUS, a row
// from its ".It CODE" line to the next row.
std::vector<ErrnoRow> ReadErrnoTable(const char* pszPath) {
    std::ifstream file(pszPath);
    std::vector<ErrnoRow> arrRows;
    std::string strLine;
    bool bInSection = false, bInTable = false;
    while (std::getline(file, strLine)) {
        if (strLine.rfind(".Sh ", 0) == 0) bInSection = strLine == ".Sh EXIT STATUS";
        if (!bInSection) continue;
        if (!bInTable) {
            // The table of codes is the section's compact list (the list of
            // statuses before it is not compact).
            bInTable =
                strLine.rfind(".Bl ", 0) == 0 && strLine.find(" -compact") != std::string::npos;
            continue;
        }
        if (strLine == ".El") break;
        if (strLine.rfind(".It ", 0) == 0) {
            arrRows.push_back(
                {static_cast<DWORD>(strtoul(strLine.c_str() + 4, nullptr, 10)), {}, false});
        }
        if (arrRows.empty()) continue;
        if (strLine.find("anything else") != std::string::npos) arrRows.back().bRest = true;
        std::istringstream words(strLine);
        std::string strWord, strPrevious;
        while (words >> strWord) {
            if ((strPrevious == "Er" || strPrevious == ".Er") && strWord[0] == 'E') {
                arrRows.back().arrNames.push_back(strWord);
            }
            strPrevious = strWord;
        }
    }
    return arrRows;
}

int ErrnoByName(const std::string& strName) {
    for (int nErrno = 1; nErrno < 4096; nErrno++) {
        const char* pszName = strerrorname_np(nErrno);
        if (pszName != nullptr && strName == pszName) return nErrno;
    }
    return 0;
}

// The page's table is the one users read: every errno it names gives the
// code of its row, and every other errno the code of the row "anything else".
TEST(ManualPageTest, ErrnoTableIsWhatTheCodeGives) {
    std::vector<ErrnoRow> arrRows = ReadErrnoTable(ROOMGAUGE_MANUAL_PAGE);
    ASSERT_GE(arrRows.size(), 2u) << "no table of codes in " << ROOMGAUGE_MANUAL_PAGE;
    std::set<int> setNamed;
    std::vector<DWORD> arrRestCodes;
    for (const ErrnoRow& row : arrRows) {
        if (row.bRest) arrRestCodes.push_back(row.dwCode);
        for (const std::string& strName : row.arrNames) {
            int nErrno = ErrnoByName(strName);
            ASSERT_NE(nErrno, 0) << strName << " is no errno name";
            EXPECT_EQ(Win32ErrorFromErrno(nErrno), row.dwCode) << strName;
            setNamed.insert(nErrno);
        }
    }
    ASSERT_EQ(arrRestCodes.size(), 1u) << "one row \"anything else\"";
    for (int nErrno = 1; nErrno < 4096; nErrno++) {
        if (setNamed.count(nErrno) == 0) {
            const char* pszName = strerrorname_np(nErrno);
            EXPECT_EQ(Win32ErrorFromErrno(nErrno), arrRestCodes[0])
                << (pszName ? pszName : "") << " " << nErrno;
        }
    }
}

}  // namespace
