// The framework string and the text value's numbers.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "framework/String.h"
#include "text/TextValue.h"

namespace {

TEST(TextValueTest, NumbersInDecimal) {
    EXPECT_STREQ(CTextValue(0), "0");
    EXPECT_STREQ(CTextValue(7), "7");
    EXPECT_STREQ(CTextValue(-21), "-21");
    EXPECT_STREQ(CTextValue(INT_MAX), "2147483647");
    EXPECT_STREQ(CTextValue(INT_MIN), "-2147483648");
    EXPECT_STREQ(CTextValue(0L), "0");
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
    EXPECT_STREQ(CTextValue(static_cast<uint64_t>(1000000)), "1000000");
    EXPECT_EQ(CTextValue(100).GetLength(), 3);
}

TEST(TextValueTest, CopiesAndAssignments) {
    CTextValue strValue(CString("abc"));
    EXPECT_STREQ(strValue, "abc");
    CTextValue strCopy(strValue);
    strValue = "xyz";
    EXPECT_STREQ(strCopy, "abc");
    EXPECT_STREQ(strValue, "xyz");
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

// An emptied string owns no buffer: appending to it allocates anew rather
// than writing into the empty text that every empty string shares.
TEST(StringTest, EmptiedStringAppendsIntoABufferOfItsOwn) {
    CString strText("some text");
    strText.Empty();
    EXPECT_TRUE(strText.IsEmpty());
    EXPECT_STREQ(strText, "");
    strText += "x";
    EXPECT_STREQ(strText, "x");
    EXPECT_STREQ(CString(), "");
    CString strOther;
    strOther += 'y';
    EXPECT_STREQ(strText, "x");
    EXPECT_STREQ(strOther, "y");
}

TEST(StringTest, AssignmentRightComparisonConcatenation) {
    CString str(static_cast<const char*>(nullptr));
    EXPECT_EQ(str.GetLength(), 0);
    str = "hello";
    str = str;  // self-assignment keeps the text
    EXPECT_STREQ(str, "hello");
    str = str.GetString() + 1;  // assignment from its own buffer
    EXPECT_STREQ(str, "ello");
    EXPECT_STREQ(str.Right(2), "lo");
    EXPECT_STREQ(str.Right(0), "");
    EXPECT_STREQ(str.Right(9), "ello");
    EXPECT_EQ(str.Compare("ello"), 0);
    EXPECT_LT(str.Compare("elm"), 0);
    EXPECT_TRUE(str == "ello");
    EXPECT_TRUE(str != CString("ell"));
    CString strSum = str + "\\" + CString("x");
    strSum += 'y';
    EXPECT_STREQ(strSum, "ello\\xy");
    EXPECT_EQ(strSum.GetLength(), 7);
    EXPECT_EQ(strSum[4], '\\');
    // Counted construction keeps a zero byte inside the text.
    CString strZero("a\0b", 3);
    EXPECT_EQ(strZero.GetLength(), 3);
    EXPECT_EQ(strZero[2], 'b');
    EXPECT_FALSE(strZero == CString("a"));
}

}  // namespace
