// Reading the kernel's mount table: a mount's line by its id, its type, and an
// overlay's upper directory with both layers of escapes undone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "posix/MountInfo.h"

namespace {

const char TABLE[] =
    "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
    "22 21 0:22 / /no/optional rw - tmpfs tmp rw,size=8192k\n"
    "23 21 0:23 / /many/optional rw shared:4 master:2 propagate_from:1 unbindable - xfs /dev/b rw\n"
    "51 21 0:51 / /ov rw - overlay overlay "
    "rw,lowerdir=/l,upperdir=/up/a\\134\\054b=c\\040d/u,workdir=/up/w\n"
    "52 21 0:52 / /ov-ro ro - overlay overlay ro,lowerdir=/l1:/l2\n"
    "53 21 0:53 / /ov-last rw - overlay overlay rw,lowerdir=/l,upperdir=/up/x\n"
    "54 21 0:54 / /ov-empty rw - overlay overlay rw,upperdir=,lowerdir=/l\n"
    "60 21 0:60\n"
    "61 21 0:61 / /no-separator rw shared:1 ext4 /dev/c rw\n"
    "62 21 8 / /no-device-colon rw - ext4 /dev/d rw\n"
    "63 21 0:63 / /last-line-without-feed rw - ext4 /dev/e rw";

std::string Field(const char* pch, size_t cch) { return std::string(pch, cch); }

TEST(MountInfoTest, FindsALineByItsIdAndReadsItsFields) {
    const struct {
        uint64_t nId;
        const char* pszDevice;  // null: no such mount, or a line that does not parse
        const char* pszType;
        const char* pszSource;
        const char* pszOptions;
    } arrCases[] = {
        {21, "8:1", "ext4", "/dev/sda1", "rw,errors=remount-ro"},
        {22, "0:22", "tmpfs", "tmp", "rw,size=8192k"},
        {23, "0:23", "xfs", "/dev/b", "rw"},
        {63, "0:63", "ext4", "/dev/e", "rw"},
        {2, nullptr},   // a prefix of an id is not the id
        {99, nullptr},  // no such mount
        {60, nullptr},  // cut short
        {61, nullptr},  // no " - " before the type
        {62, nullptr},  // the device is not major:minor
    };
    for (const auto& c : arrCases) {
        CMountLine line;
        bool bFound = FindMountLine(TABLE, sizeof TABLE - 1, c.nId, line);
        EXPECT_EQ(bFound, c.pszDevice != nullptr) << c.nId;
        if (!bFound || c.pszDevice == nullptr) continue;
        EXPECT_EQ(Field(line.m_pchDevice, line.m_cchDevice), c.pszDevice);
        EXPECT_EQ(Field(line.m_pchType, line.m_cchType), c.pszType);
        EXPECT_EQ(Field(line.m_pchSource, line.m_cchSource), c.pszSource);
        EXPECT_EQ(Field(line.m_pchOptions, line.m_cchOptions), c.pszOptions);
        EXPECT_TRUE(IsMountType(line, c.pszType));
        EXPECT_FALSE(IsMountType(line, "ext"));
    }
}

TEST(MountInfoTest, OverlayUpperDirectoryIsDecoded) {
    const struct {
        uint64_t nId;
        const char* pszUpper;  // null: none
    } arrCases[] = {
        {51, "/up/a,b=c d/u"},  // \134\054 is overlay's escaped comma
        {52, nullptr},          // read-only: no upper directory
        {53, "/up/x"},          // the last option
        {54, nullptr},          // an empty upper directory
        {21, nullptr},          // no overlay options at all
    };
    for (const auto& c : arrCases) {
        CMountLine line;
        ASSERT_TRUE(FindMountLine(TABLE, sizeof TABLE - 1, c.nId, line)) << c.nId;
        char szUpper[64];
        bool bUpper = GetOverlayUpperDir(line, szUpper, sizeof szUpper);
        EXPECT_EQ(bUpper, c.pszUpper != nullptr) << c.nId;
        if (bUpper && c.pszUpper != nullptr) {
            EXPECT_STREQ(szUpper, c.pszUpper);
        }
    }
    // An upper directory that does not fit, with its terminating zero.
    CMountLine line;
    ASSERT_TRUE(FindMountLine(TABLE, sizeof TABLE - 1, 53, line));
    char szSmall[6];
    EXPECT_FALSE(GetOverlayUpperDir(line, szSmall, 5));
    EXPECT_TRUE(GetOverlayUpperDir(line, szSmall, 6));
    EXPECT_STREQ(szSmall, "/up/x");
}

}  // namespace
