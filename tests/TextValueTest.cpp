// The text value's numbers, copies and assignments.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "framework/String.h"
#include "text/TextValue.h"

namespace {

// Builds text values from integers and strings and compares them with literals: first zero and the
// limits of several integer types, then one value taken through steps that each rely on the state
// left before.
TEST(TextValueTest, NumbersInDecimal) {
    EXPECT_STREQ(CTextValue(0), "0");
    EXPECT_STREQ(CTextValue(7), "7");
    EXPECT_STREQ(CTextValue(-21), "-21");
    EXPECT_STREQ(CTextValue(INT_MAX), "2147483647");
    // INT_MIN has no positive counterpart in int, so negating it as an int before taking digits
    // would overflow.
    EXPECT_STREQ(CTextValue(INT_MIN), "-2147483648");
    EXPECT_STREQ(CTextValue(0L), "0");
    // Written as a subtraction because 2147483648L does not fit a 32-bit long and would take a
    // wider type.
    EXPECT_STREQ(CTextValue(-2147483647L - 1), "-2147483648");
    // long and unsigned long at their full width: 32 bits on Windows, 64 on
    // LP64 systems.
    EXPECT_STREQ(CTextValue(LONG_MIN), sizeof(long) == 8 ? "-9223372036854775808" : "-2147483648");
    EXPECT_STREQ(CTextValue(ULONG_MAX), sizeof(long) == 8 ? "18446744073709551615" : "4294967295");
    EXPECT_STREQ(CTextValue(0u), "0");
    EXPECT_STREQ(CTextValue(4294967295u), "4294967295");
    EXPECT_STREQ(CTextValue(4294967295ul), "4294967295");
    EXPECT_STREQ(CTextValue(0ull), "0");
    EXPECT_STREQ(CTextValue(18446744073709551615ull), "18446744073709551615");
    // uint64_t is unsigned long on some platforms and unsigned long long on others.
    EXPECT_STREQ(CTextValue(static_cast<uint64_t>(1000000)), "1000000");
    EXPECT_EQ(CTextValue(100).GetLength(), 3);
}

TEST(TextValueTest, CopiesAndAssignments) {
    CTextValue strValue(CString("abc"));
    EXPECT_STREQ(strValue, "abc");
    CTextValue strCopy(strValue);
    // Changing the source after the copy shows that the copy keeps its own text.
    strValue = "xyz";
    EXPECT_STREQ(strCopy, "abc");
    EXPECT_STREQ(strValue, "xyz");
    // A null pointer assigns as empty text, dropping "xyz".
    strValue = static_cast<const char*>(nullptr);
    EXPECT_TRUE(strValue.IsEmpty());
    EXPECT_STREQ(strValue, "");
    CTextValue& rResult = (strValue = strCopy);
    EXPECT_EQ(&rResult, &strValue);
    EXPECT_STREQ(strValue, "abc");
    EXPECT_TRUE(CTextValue().IsEmpty());
    // A text value is a framework string and concatenates as one.
    EXPECT_STREQ("RC = " + CTextValue(-5), "RC = -5");
}

}  // namespace
