// The framework string, CString.
#include <gtest/gtest.h>

#include "framework/String.h"

namespace {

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
