// The saturating sum and product at the edges of 64 bits, and the whole-text
// decimal reading that stops there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "support/Support.h"

namespace {

const uint64_t MAX64 = UINT64_MAX;
const uint64_t TWO_POW_32 = uint64_t{1} << 32;

struct SaturateCase {
    uint64_t nLeft;
    uint64_t nRight;
    uint64_t nResult;
};

TEST(SaturateTest, AddHoldsAtTheTop) {
    const SaturateCase arrCases[] = {
        {0, 0, 0},
        {1, 2, 3},
        {MAX64 - 1, 1, MAX64},  // reaches the top exactly
        {MAX64, 0, MAX64},
        {MAX64, 1, MAX64},  // one past
        {MAX64 / 2 + 1, MAX64 / 2 + 1, MAX64},
        {MAX64, MAX64, MAX64},
    };
    for (const SaturateCase& c : arrCases) {
        EXPECT_EQ(SaturatingAdd(c.nLeft, c.nRight), c.nResult) << c.nLeft << " + " << c.nRight;
        EXPECT_EQ(SaturatingAdd(c.nRight, c.nLeft), c.nResult) << c.nRight << " + " << c.nLeft;
    }
}

TEST(SaturateTest, MultiplyHoldsAtTheTop) {
    const SaturateCase arrCases[] = {
        {0, MAX64, 0},
        {1, MAX64, MAX64},
        {3, 7, 21},
        {TWO_POW_32 - 1, TWO_POW_32 + 1, MAX64},  // exactly 2^64 - 1
        {TWO_POW_32, TWO_POW_32 - 1, MAX64 - TWO_POW_32 + 1},
        {TWO_POW_32, TWO_POW_32, MAX64},         // 2^64 would wrap to 0
        {4096, (uint64_t{1} << 52) + 1, MAX64},  // would wrap to 4096
        {MAX64 / 1000000, 1000000, MAX64 / 1000000 * 1000000},
        {MAX64 / 1000000 + 1, 1000000, MAX64},
        {MAX64, MAX64, MAX64},
    };
    for (const SaturateCase& c : arrCases) {
        EXPECT_EQ(SaturatingMultiply(c.nLeft, c.nRight), c.nResult) << c.nLeft << " * " << c.nRight;
        EXPECT_EQ(SaturatingMultiply(c.nRight, c.nLeft), c.nResult) << c.nRight << " * " << c.nLeft;
    }
}

// A number read from the kernel (a mount id, a quota figure) is the whole
// text, digits only, and fits in 64 bits; anything else does not read.
TEST(SaturateTest, DecimalReadsOnlyWholeNumbersThatFit) {
    const struct {
        const char* pszText;
        bool bReads;
        uint64_t nValue;
    } arrCases[] = {
        {"0", true, 0},
        {"10485760", true, 10485760},
        {"18446744073709551615", true, MAX64},
        {"18446744073709551616", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-1", false, 0},
        {"12a", false, 0},
        {"a12", false, 0},
        {" 1", false, 0},
        {"1:2", false, 0},
    };
    for (const auto& c : arrCases) {
        uint64_t nValue = 0;
        EXPECT_EQ(ReadDecimal(c.pszText, strlen(c.pszText), nValue), c.bReads) << c.pszText;
        if (c.bReads) {
            EXPECT_EQ(nValue, c.nValue) << c.pszText;
        }
    }
}

}  // namespace
