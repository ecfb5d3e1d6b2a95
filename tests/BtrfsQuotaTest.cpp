// The room a btrfs quota group leaves, from its figures; reading a figure as
// sysfs writes it; the folder that holds a group's figures.
#include <gtest/gtest.h>
#include <string.h>

#include <cstdint>
#include <string>

#include "posix/BtrfsQuota.h"

namespace {

// A decimal million, not 2^20; it divides evenly by 2 and 4, so expected rooms such as 7 * MB / 4
// = 1750000 are exact.
const uint64_t MB = 1000000;
const uint64_t MAX64 = UINT64_MAX;

// For each bound that is on: its maximum less what it counts and less the
// reservations of writes not yet committed, held at 0; the smaller of two.
TEST(BtrfsQuotaTest, EachBoundThatIsOnLimitsTheRoom) {
    // Figures are given in member order and those left out are 0. After the flags (1 turns on the
    // referenced bound, 2 the exclusive one) come maximum and count of the referenced bound, the
    // same pair for the exclusive one, then three reservations. With flags 3 and {3 MB, 1 MB, 2
    // MB, 1 MB} the rooms are 2 MB and 1 MB, so 1 MB is expected. In the overflow row, wrapping
    // subtraction would give 2 * MB + 3 instead of 0.
    const struct {
        const char* pszWhy;
        CQuotaGroupFigures figures;
        uint64_t nRoom;
    } arrCases[] = {
        {"no bound", {0, 0, 3 * MB, 0, 3 * MB}, MAX64},
        {"other flag bits alone", {12, MB, 0, MB, 0}, MAX64},
        {"referenced bound", {1, 2 * MB, MB / 2, 0, MB}, 3 * MB / 2},
        {"exclusive bound", {2, 0, 3 * MB, 2 * MB, MB / 4}, 7 * MB / 4},
        {"both, referenced the smaller", {3, 2 * MB, MB, 3 * MB, MB}, MB},
        {"both, exclusive the smaller", {3, 3 * MB, MB, 2 * MB, MB}, MB},
        {"data reserved", {1, 2 * MB, MB / 2, 0, 0, 1000}, 3 * MB / 2 - 1000},
        {"metadata reserved per transaction",
         {1, 2 * MB, MB / 2, 0, 0, 0, 2000},
         3 * MB / 2 - 2000},
        {"metadata reserved ahead", {1, 2 * MB, MB / 2, 0, 0, 0, 0, 3000}, 3 * MB / 2 - 3000},
        {"reservations past the limit", {1, 2 * MB, MB, 0, 0, MB, MB, 0}, 0},
        {"over the limit already", {1, MB, 2 * MB, 0, 0}, 0},
        {"a bound of 0", {1, 0, 0, 0, 0}, 0},
        {"reservations that would overflow", {1, 2 * MB, 0, 0, 0, MAX64, MAX64, MAX64}, 0},
    };
    for (const auto& c : arrCases) EXPECT_EQ(QuotaGroupRoom(c.figures), c.nRoom) << c.pszWhy;
}

TEST(BtrfsQuotaTest, FiguresReadAsSysfsWritesThem) {
    // Rows that must be refused leave nValue out, since it is not compared for them. One final
    // newline may be missing, but a second one, or a space before it, is refused.
    const struct {
        const char* pszText;
        bool bRead;
        uint64_t nValue;
    } arrCases[] = {
        {"0\n", true, 0},
        {"1048576\n", true, 1048576},
        {"18446744073709551615\n", true, MAX64},
        {"18446744073709551616\n", false},
        {"12", true, 12},
        {"", false},
        {"\n", false},
        {"-1\n", false},
        {"1 \n", false},
        {"1\n\n", false},
    };
    for (const auto& c : arrCases) {
        // No row expects 7, so a reader that reports success without storing a value fails even on
        // "0\n".
        uint64_t nValue = 7;
        std::string strText = c.pszText;
        EXPECT_EQ(ReadSysfsNumber(strText.data(), strText.size(), nValue), c.bRead) << c.pszText;
        if (c.bRead) {
            EXPECT_EQ(nValue, c.nValue) << c.pszText;
        }
    }
}

TEST(BtrfsQuotaTest, FolderOfAGroupIsNamedByUuidAndSubvolume) {
    // The bytes are printed in array order, grouped 4-2-2-2-6; 0x01 and 0x00 show that each byte
    // keeps both its digits.
    const uint8_t abFsid[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xff};
    const uint8_t abZero[16] = {};
    const struct {
        const uint8_t (&abUuid)[16];
        uint64_t nSubvolume;
        const char* pszFolder;
    } arrCases[] = {
        {abFsid, 256, "/sys/fs/btrfs/01234567-89ab-cdef-0011-2233445566ff/qgroups/0_256/"},
        {abFsid, 5, "/sys/fs/btrfs/01234567-89ab-cdef-0011-2233445566ff/qgroups/0_5/"},
        {abZero, 0, "/sys/fs/btrfs/00000000-0000-0000-0000-000000000000/qgroups/0_0/"},
        {abFsid, MAX64,
         "/sys/fs/btrfs/01234567-89ab-cdef-0011-2233445566ff/qgroups/0_18446744073709551615/"},
    };
    for (const auto& c : arrCases) {
        // One char beyond the room the function may use holds a guard. The row with the 20-digit
        // subvolume is the longest, so it shows whether QUOTA_GROUP_FOLDER_SIZE also covers the
        // terminating zero.
        char szFolder[QUOTA_GROUP_FOLDER_SIZE + 1];
        szFolder[QUOTA_GROUP_FOLDER_SIZE] = '#';
        char* pchEnd = QuotaGroupFolder(c.abUuid, c.nSubvolume, szFolder);
        EXPECT_STREQ(szFolder, c.pszFolder);
        EXPECT_EQ(*pchEnd, '\0');
        // The returned pointer must be at the terminating zero, not past it, so its distance from
        // the start equals the string's length.
        EXPECT_EQ(static_cast<size_t>(pchEnd - szFolder), strlen(c.pszFolder));
        EXPECT_EQ(szFolder[QUOTA_GROUP_FOLDER_SIZE], '#') << "written past its room";
    }
}

}  // namespace
