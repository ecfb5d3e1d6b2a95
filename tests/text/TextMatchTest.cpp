#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/text/ReferenceMatch.h"
#include "text/TextValue.h"

namespace {

// A text value holding exactly the bytes of str, zero bytes included.
CTextValue MakeText(const std::string& str) {
    return CTextValue(CString(str.data(), static_cast<int>(str.size())));
}

// The pattern in a heap block of exactly its size, so that a sanitizer build
// reports any read past the count.
int MatchCounted(const CTextValue& strText, const std::string& strPattern) {
    std::unique_ptr<char[]> pchPattern(new char[strPattern.size() + 1]);
    memcpy(pchPattern.get(), strPattern.data(), strPattern.size());
    return strText.Matches(pchPattern.get(), static_cast<uint32_t>(strPattern.size()));
}

struct SMatchCase {
    const char* pszPattern;
    const char* pszText;
    int nExpected;
};

const SMatchCase s_aMatchCases[] = {
    {"", "", 1},
    {"", "a", 0},
    {"*", "", 1},
    {"*", "abc", 1},
    {"**", "", 1},
    {"?", "", 0},
    {"?", "a", 1},
    {"?", "ab", 0},
    {"a*", "", 0},
    {"a*", "abc", 1},
    {"abcd", "abc", 0},
    {"abc", "ABC", 0},
    {"a*c", "abc", 1},
    {"a*c", "abcbc", 1},  // three restarts
    {"a*c", "abcb", 0},   // the last attempt runs out of text
    {"*ab", "xab", 1},
    {"*ab", "aab", 1},  // the restart moves the text position back
    {"*b", "abc", 0},
    {"*?", "", 0},
    {"*?", "abc", 1},
    {"a?c", "a*c", 1},  // '*' and '?' in the text are ordinary bytes
    {"a*c", "a*c", 1},
    {"abc", "a?c", 0},
    // Earlier '*'s are never revisited, yet runs between them place correctly.
    {"*a*b", "xaxaxb", 1},
    {"*ab*ab", "aabab", 1},
    {"*ab*ab", "abab", 1},
    {"*ab*ab", "aba", 0},
    {"a*b*c", "abcabcx", 0},
    {"*.txt", "notes.txt.bak.txt", 1},
    {"*.txt", "notes.txt.bak", 0},
    {"data_??.csv", "data_07.csv", 1},
    {"data_??.csv", "data_7.csv", 0},
    {"*?*?*?x", "abcdex", 1},
    {"*?*?*?x", "abx", 0},
    {"a*a*a*a*b", "aaaaaaaaaa", 0},
    {"a*a*a*a*b", "aaab", 0},
    {"a*a*a*a*b", "aaaab", 1},
    {"a*a*a*a*b", "aaaaab", 1},
    {"*??", "ab", 1},
    {"*??", "a", 0},
    {"\xE4*", "\xE4\xF6", 1},  // bytes from 128 up stand for themselves
    {"\xC4*", "\xE4\xF6", 0},
};

TEST(TextMatchTest, MatchesTable) {
    for (const SMatchCase& c : s_aMatchCases) {
        SCOPED_TRACE(std::string("pattern \"") + c.pszPattern + "\", text \"" + c.pszText + "\"");
        CTextValue strText;
        strText = c.pszText;
        EXPECT_EQ(strText.Matches(c.pszPattern), c.nExpected);
        EXPECT_EQ(MatchCounted(strText, c.pszPattern), c.nExpected);
        // The table also keeps the differential test's reference honest.
        EXPECT_EQ(
            ReferenceMatches(c.pszText, strlen(c.pszText), c.pszPattern, strlen(c.pszPattern)),
            c.nExpected != 0);
    }
}

TEST(TextMatchTest, CountedPatternEndsAtItsCount) {
    CTextValue strAb;
    strAb = "ab";
    EXPECT_EQ(strAb.Matches("abc", 2), 1);
    EXPECT_EQ(strAb.Matches("abc", 3), 0);
    EXPECT_EQ(strAb.Matches("ab*", 2), 1);
    EXPECT_EQ(strAb.Matches("a*x", 2), 1);  // the final '*' within the count
    CTextValue strAbc;
    strAbc = "abc";
    EXPECT_EQ(strAbc.Matches("ab*", 2), 0);  // the '*' past the count is not read
    EXPECT_EQ(strAbc.Matches("*", 0), 0);
    EXPECT_EQ(CTextValue().Matches("x", 0), 1);
}

TEST(TextMatchTest, ZeroBytesAreOrdinary) {
    using namespace std::string_literals;
    // In a counted pattern a zero byte stands for itself.
    EXPECT_EQ(MatchCounted(MakeText("a\0b"s), "a\0b"s), 1);
    EXPECT_EQ(MatchCounted(MakeText("a\0b"s), "*\0b"s), 1);
    EXPECT_EQ(MatchCounted(MakeText("axb"s), "a\0b"s), 0);
    EXPECT_EQ(MatchCounted(MakeText("a"s), "a\0"s), 0);
    EXPECT_EQ(MatchCounted(MakeText("\0\0x\0"s), "*\0?\0"s), 1);
    // Text zero bytes are matched by '?' and '*', and the text's length counts.
    EXPECT_EQ(MakeText("a\0c"s).Matches("a?c"), 1);
    EXPECT_EQ(MakeText("a\0c"s).Matches("*c"), 1);
    EXPECT_EQ(MakeText("a\0"s).Matches("a"), 0);
    // An uncounted pattern ends at its first zero byte.
    CTextValue strAbc;
    strAbc = "abc";
    EXPECT_EQ(strAbc.Matches("ab\0*"), 0);
    EXPECT_EQ(strAbc.Matches("abc\0x"), 1);
}

TEST(TextMatchTest, AnswersAreOneOrZero) {
    CTextValue strText;
    strText = "notes.txt";
    EXPECT_EQ(strText.Matches("*.txt"), 1);
    EXPECT_EQ(strText.EndsWith('t'), 1);
    EXPECT_EQ(strText.EndsWith(".txt"), 1);
    EXPECT_EQ(strText.EndsWithNoCase(".TXT"), 1);
    // The text value is left as it was.
    EXPECT_EQ(strText, "notes.txt");
}

TEST(TextMatchTest, EndsWithCharacter) {
    using namespace std::string_literals;
    struct {
        std::string strText;
        char ch;
        int nExpected;
    } aCases[] = {
        {"xyz", 'z', 1},    {"xyz", 'Z', 0}, {"xyz", 'y', 0},      {"", 'a', 0},  {"", '\0', 0},
        {"ab\0"s, '\0', 1}, {"ab", '\0', 0}, {"a\xE4", '\xE4', 1}, {"a", 'a', 1}, {"a", 'b', 0},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE("text \"" + c.strText + "\", character " + std::to_string(c.ch));
        EXPECT_EQ(MakeText(c.strText).EndsWith(c.ch), c.nExpected);
    }
}

struct SSuffixCase {
    const char* pszText;
    const char* pszSuffix;
    int nExact;
    int nNoCase;
};

const SSuffixCase s_aSuffixCases[] = {
    {"", "", 1, 1},
    {"abc", "", 1, 1},
    {"", "a", 0, 0},
    {"abc", "bc", 1, 1},
    {"abc", "abc", 1, 1},
    {"abc", "abcd", 0, 0},  // the whole text differs from it in length
    {"abc", "xabc", 0, 0},
    {"abc", "ab", 0, 0},
    // A text of one byte.
    {"a", "a", 1, 1},
    {"a", "A", 0, 1},
    {"a", "ba", 0, 0},
    {"notes.txt", ".TXT", 0, 1},
    {"NOTES.TXT", ".txt", 0, 1},
    {"NoTeS.tXt", "notes.TXT", 0, 1},
    // Only A-Z fold: the bytes next to them in the table stay distinct.
    {"a@", "`", 0, 0},
    {"a`", "@", 0, 0},
    {"a[", "{", 0, 0},
    {"a{", "[", 0, 0},
    // Bytes from 128 up are never folded (Latin-1 capital and small a umlaut).
    {"b\xE4", "\xC4", 0, 0},
    {"b\xC4", "\xE4", 0, 0},
    {"b\xC4", "\xC4", 1, 1},
    {"b\xE4", "B\xE4", 0, 1},
};

TEST(TextMatchTest, EndsWithSuffix) {
    for (const SSuffixCase& c : s_aSuffixCases) {
        SCOPED_TRACE(std::string("text \"") + c.pszText + "\", suffix \"" + c.pszSuffix + "\"");
        CTextValue strText;
        strText = c.pszText;
        EXPECT_EQ(strText.EndsWith(c.pszSuffix), c.nExact);
        EXPECT_EQ(strText.EndsWithNoCase(c.pszSuffix), c.nNoCase);
    }
}

}  // namespace
