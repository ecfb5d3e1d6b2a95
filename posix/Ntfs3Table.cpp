#include "posix/Ntfs3Table.h"

#include <string.h>
#include <sys/sysmacros.h>

#include "posix/PosixCalls.h"
#include "support/Support.h"

namespace {

const uint64_t TABLE_STEP = 1024;       // NTFS_MFT_INCREASE_STEP
const uint64_t TABLE_ALIGN = 128;       // records: the table grows to a multiple
const uint64_t FIRST_USER_RECORD = 24;  // MFT_REC_USER: below, the table's own
const uint64_t HELD_RECORDS = 16;       // 16 to 23, and up to 8 held for growth
const uint64_t LARGEST_RECORD = 4096;
const char QUEUE[] = "../queue/logical_block_size";

// The value of the line of szText that begins with pszKey, or nullptr.
const char* FindLineValue(const char* szText, const char* pszKey) {
    size_t cchKey = strlen(pszKey);
    for (const char* pch = szText; *pch != '\0';) {
        if (strncmp(pch, pszKey, cchKey) == 0) return pch + cchKey;
        while (*pch != '\0' && *pch++ != '\n') {
        }
    }
    return nullptr;
}

uint64_t CeilDivide(uint64_t nValue, uint64_t nDivisor) {
    return nValue / nDivisor + (nValue % nDivisor != 0);
}

// Writes the decimal digits of nValue at pch; the end of what was written.
char* WriteNumber(char* pch, unsigned int nValue) {
    char ach[12];
    int n = 0;
    do {
        ach[n++] = static_cast<char>('0' + nValue % 10);
        nValue /= 10;
    } while (nValue != 0);
    while (n > 0) *pch++ = ach[--n];
    return pch;
}

// Reads the numbers of a text of lines, each a decimal number, into
// anValues; how many lines read as numbers from the first on.
size_t ReadNumberLines(const char* pch, size_t cch, uint64_t* anValues, size_t nValues) {
    size_t nRead = 0;
    while (nRead < nValues && cch > 0) {
        const char* pchEnd = static_cast<const char*>(memchr(pch, '\n', cch));
        size_t cchLine = pchEnd ? static_cast<size_t>(pchEnd - pch) : cch;
        if (!ReadDecimal(pch, cchLine, anValues[nRead])) break;
        ++nRead;
        if (!pchEnd) break;
        cch -= cchLine + 1;
        pch = pchEnd + 1;
    }
    return nRead;
}

// Reads the file szPath into achText, terminated; its length, or -1.
template <size_t N>
ssize_t ReadText(CPosixCalls& rCalls, const char* pszPath, char (&achText)[N]) {
    ssize_t cch = rCalls.ReadFile(pszPath, achText, N - 1);
    if (cch >= 0) achText[cch] = '\0';
    return cch;
}

}  // namespace

uint64_t GetNtfs3TableGrowth(CPosixCalls& rCalls, dev_t nDevice, uint64_t nClusterSize) {
    uint64_t nRecords = 0;  // in the table; 0: not known
    uint64_t nRecordSize = LARGEST_RECORD;
    // "/sys/dev/block/MAJOR:MINOR/" and the name of a file there.
    char szPath[80] = "/sys/dev/block/";
    char* pch = WriteNumber(szPath + strlen(szPath), major(nDevice));
    *pch++ = ':';
    pch = WriteNumber(pch, minor(nDevice));
    *pch++ = '/';
    char* pchName = pch;
    char achText[256];

    memcpy(pchName, "uevent", sizeof "uevent");
    ssize_t cch = nDevice != 0 ? ReadText(rCalls, szPath, achText) : -1;
    const char* pchDevName = cch > 0 ? FindLineValue(achText, "DEVNAME=") : nullptr;
    if (pchDevName) {
        size_t cchDevName = 0;
        while (pchDevName[cchDevName] != '\0' && pchDevName[cchDevName] != '\n') ++cchDevName;
        static const char PROC[] = "/proc/fs/ntfs3/";
        static const char VOLINFO[] = "/volinfo";
        char szVolinfo[sizeof PROC + 64 + sizeof VOLINFO];
        uint64_t anFigures[5];  // version (not a number), cluster, clusters, records, in use
        if (cchDevName > 0 && cchDevName <= 64) {
            memcpy(szVolinfo, PROC, sizeof PROC - 1);
            memcpy(szVolinfo + sizeof PROC - 1, pchDevName, cchDevName);
            memcpy(szVolinfo + sizeof PROC - 1 + cchDevName, VOLINFO, sizeof VOLINFO);
            cch = ReadText(rCalls, szVolinfo, achText);
            const char* pchFigures =
                cch > 0 ? static_cast<const char*>(memchr(achText, '\n', cch)) : nullptr;
            if (pchFigures &&
                ReadNumberLines(pchFigures + 1, static_cast<size_t>(achText + cch - pchFigures - 1),
                                anFigures + 1, 4) == 4 &&
                anFigures[3] >= anFigures[4]) {
                if (anFigures[3] - anFigures[4] > HELD_RECORDS &&
                    anFigures[3] > FIRST_USER_RECORD) {
                    return 0;
                }
                nRecords = anFigures[3];
            }
        }
        // The sector size: the disk's own, or for a partition its disk's.
        uint64_t nSector = 0;
        memcpy(pchName, QUEUE + 3, sizeof QUEUE - 3);
        cch = ReadText(rCalls, szPath, achText);
        if (cch < 0) {
            memcpy(pchName, QUEUE, sizeof QUEUE);
            cch = ReadText(rCalls, szPath, achText);
        }
        if (cch > 0 && ReadNumberLines(achText, static_cast<size_t>(cch), &nSector, 1) == 1 &&
            nSector <= LARGEST_RECORD) {
            nRecordSize = nSector > 1024 ? nSector : 1024;
        }
    }
    uint64_t nGrowth = nRecords != 0
                           ? CeilDivide(nRecords + TABLE_STEP, TABLE_ALIGN) * TABLE_ALIGN - nRecords
                           : TABLE_STEP + TABLE_ALIGN - 1;
    uint64_t nBytes = SaturatingMultiply(nGrowth, nRecordSize);
    if (nClusterSize == 0) return nBytes;
    // The table's clusters, and one for its bitmap.
    return SaturatingMultiply(CeilDivide(nBytes, nClusterSize) + 1, nClusterSize);
}
