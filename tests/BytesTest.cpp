// The byte routines of the Windows program (windows/Bytes.cpp), built
// here under names of their own (see CMakeLists.txt) and checked against the
// C library's: the results' signs, bytes above 127, empty ranges and the
// bound of strnlen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

extern "C" {
void* TestedMemcpy(void* pvDest, const void* pvSrc, size_t cb);
void* TestedMemset(void* pvDest, int nValue, size_t cb);
int TestedMemcmp(const void* pv1, const void* pv2, size_t cb);
size_t TestedStrlen(const char* psz);
size_t TestedStrnlen(const char* psz, size_t cchMax);
int TestedStrcmp(const char* psz1, const char* psz2);
}

namespace {

int Sign(int n) { return (n > 0) - (n < 0); }

TEST(BytesTest, CopyAndFillTouchExactlyTheirRange) {
    char achDest[8] = "-------";
    EXPECT_EQ(TestedMemcpy(achDest + 1, "abc", 3), achDest + 1);
    EXPECT_STREQ(achDest, "-abc---");
    TestedMemcpy(achDest, "xyz", 0);
    EXPECT_STREQ(achDest, "-abc---");

    EXPECT_EQ(TestedMemset(achDest + 4, 0x1FF, 2), achDest + 4);  // the value as unsigned char
    EXPECT_EQ(memcmp(achDest, "-abc\xFF\xFF-", 8), 0);
    TestedMemset(achDest, 'z', 0);
    EXPECT_EQ(achDest[0], '-');
}

struct CompareCase {
    const char* psz1;
    const char* psz2;
};

// The C library compares as unsigned char: a byte above 127 is greater.
TEST(BytesTest, ComparisonsAgreeWithTheCLibrary) {
    const CompareCase arrCases[] = {
        {"", ""},       {"a", ""},          {"", "a"},        {"abc", "abd"},
        {"abd", "abc"}, {"ab", "abc"},      {"abc", "ab"},    {"\x80", "\x7F"},
        {"\xFF", "a"},  {"a\xE9", "a\x65"}, {"same", "same"},
    };
    for (const CompareCase& c : arrCases) {
        EXPECT_EQ(Sign(TestedStrcmp(c.psz1, c.psz2)), Sign(strcmp(c.psz1, c.psz2)))
            << '"' << c.psz1 << "\" \"" << c.psz2 << '"';
        size_t cb = std::min(strlen(c.psz1), strlen(c.psz2)) + 1;
        EXPECT_EQ(Sign(TestedMemcmp(c.psz1, c.psz2, cb)), Sign(memcmp(c.psz1, c.psz2, cb)))
            << '"' << c.psz1 << "\" \"" << c.psz2 << '"';
    }
    EXPECT_EQ(TestedMemcmp("a", "b", 0), 0);
    EXPECT_EQ(Sign(TestedMemcmp("a\0x", "a\0y", 3)), Sign(memcmp("a\0x", "a\0y", 3)));
}

TEST(BytesTest, LengthsStopAtTheZeroOrTheBound) {
    EXPECT_EQ(TestedStrlen(""), 0u);
    EXPECT_EQ(TestedStrlen("\xFF\x01 x"), 4u);
    const char achUnterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(TestedStrnlen(achUnterminated, sizeof achUnterminated), 4u);
    EXPECT_EQ(TestedStrnlen("abc", 10), 3u);
    EXPECT_EQ(TestedStrnlen("abc", 2), 2u);
    EXPECT_EQ(TestedStrnlen("abc", 0), 0u);
}

}  // namespace
