// Matches allocates nothing, and a framework string built piece by piece
// allocates only as its buffer doubles. This binary alone counts every heap
// allocation: global operator new is replaced (tests/NewFromRealMalloc.h), and
// the linker routes malloc, calloc and realloc through the wrappers below
// (-Wl,--wrap in CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tests/NewFromRealMalloc.h"
#include "text/TextValue.h"

namespace {
long s_nAllocations = 0;
}

extern "C" {
void* __real_calloc(size_t nItems, size_t nSize);
void* __real_realloc(void* pv, size_t nSize);

void* __wrap_malloc(size_t nSize) {
    ++s_nAllocations;
    return __real_malloc(nSize);
}

void* __wrap_calloc(size_t nItems, size_t nSize) {
    ++s_nAllocations;
    return __real_calloc(nItems, nSize);
}

void* __wrap_realloc(void* pv, size_t nSize) {
    ++s_nAllocations;
    return __real_realloc(pv, nSize);
}
}

void NoteNewAllocation() { ++s_nAllocations; }

namespace {

// The counter must see both routes, or a zero below would prove nothing.
TEST(MatchAllocationTest, CountsAllocations) {
    long nBefore = s_nAllocations;
    CTextValue strText;
    strText = "a framework string allocates its buffer";  // malloc
    long nAfterString = s_nAllocations;
    void* pv = ::operator new(16);  // a call, which unlike a new-expression is never elided
    long nAfterNew = s_nAllocations;
    ::operator delete(pv);
    EXPECT_GT(nAfterString, nBefore);
    EXPECT_GT(nAfterNew, nAfterString);
}

TEST(MatchAllocationTest, MatchesAllocatesNothing) {
    CTextValue strName;
    strName = "quarterly_report_2024_final.txt";
    CTextValue strLong;
    for (int i = 0; i < 60; ++i) strLong += "a";
    const char achCounted[] = {'*', '\0', '?', 'a'};

    long nBefore = s_nAllocations;
    int nMatched = 0;
    nMatched += strName.Matches("*.txt");
    nMatched += strName.Matches("*_????_*.t?t");
    nMatched += strName.Matches("*.csv");
    nMatched += strLong.Matches("a*a*a*a*b");
    nMatched += strLong.Matches("*?*?*?a");
    nMatched += strLong.Matches(achCounted, sizeof achCounted);
    nMatched += CTextValue().Matches("*");
    long nAfter = s_nAllocations;
    EXPECT_EQ(nAfter, nBefore);
    EXPECT_EQ(nMatched, 4);
}

// The command-line splitting appends byte by byte: a buffer copied whole for
// every byte would make a long command line cost the square of its length.
TEST(StringAllocationTest, AppendingByteByByteAllocatesAsTheBufferDoubles) {
    CString strText;
    long nBefore = s_nAllocations;
    for (int i = 0; i < 100000; ++i) strText += static_cast<char>('a' + i % 26);
    long nAllocations = s_nAllocations - nBefore;
    ASSERT_EQ(strText.GetLength(), 100000);
    EXPECT_EQ(strText[99999], 'a' + 99999 % 26);
    EXPECT_EQ(strText.GetString()[100000], '\0');
    EXPECT_LE(nAllocations, 20);  // 2^17 > 100000

    // Appending a string's own text to itself reads it before moving it.
    CString strSelf("abc");
    strSelf += strSelf;
    strSelf += strSelf.GetString() + 1;
    EXPECT_EQ(strSelf, "abcabcbcabc");
}

}  // namespace
