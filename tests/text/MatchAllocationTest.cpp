// Matches allocates nothing, and a framework string built piece by piece
// allocates only as its buffer doubles. Every heap allocation is counted: the
// framework's through a counting allocator installed for each test, and any
// new through the replacement of global operator new below.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tests/CountingAllocator.h"
#include "text/TextValue.h"

namespace {
long s_nNewCalls = 0;
}

void* operator new(size_t nSize) {
    ++s_nNewCalls;
    void* pv = malloc(nSize == 0 ? 1 : nSize);
    if (pv == nullptr) throw std::bad_alloc();
    return pv;
}
void* operator new[](size_t nSize) { return operator new(nSize); }
void operator delete(void* pv) noexcept { free(pv); }
void operator delete[](void* pv) noexcept { free(pv); }
void operator delete(void* pv, size_t) noexcept { free(pv); }
void operator delete[](void* pv, size_t) noexcept { free(pv); }

namespace {

// Counts both routes while a test runs.
class CAllocationCountTest : public testing::Test {
protected:
    long CountAllocations() const { return m_allocator.GetCount() + s_nNewCalls; }

private:
    CCountingAllocator m_allocator;
};

class MatchAllocationTest : public CAllocationCountTest {};
class StringAllocationTest : public CAllocationCountTest {};

// The counter must see both routes, or a zero below would prove nothing.
TEST_F(MatchAllocationTest, CountsAllocations) {
    long nBefore = CountAllocations();
    CTextValue strText;
    strText = "a framework string allocates its buffer";  // the framework's allocator
    long nAfterString = CountAllocations();
    void* pv = ::operator new(16);  // a call, which unlike a new-expression is never elided
    long nAfterNew = CountAllocations();
    ::operator delete(pv);
    EXPECT_GT(nAfterString, nBefore);
    EXPECT_GT(nAfterNew, nAfterString);
}

TEST_F(MatchAllocationTest, MatchesAllocatesNothing) {
    CTextValue strName;
    strName = "quarterly_report_2024_final.txt";
    CTextValue strLong;
    for (int i = 0; i < 60; ++i) strLong += "a";
    const char achCounted[] = {'*', '\0', '?', 'a'};

    long nBefore = CountAllocations();
    int nMatched = 0;
    nMatched += strName.Matches("*.txt");
    nMatched += strName.Matches("*_????_*.t?t");
    nMatched += strName.Matches("*.csv");
    nMatched += strLong.Matches("a*a*a*a*b");
    nMatched += strLong.Matches("*?*?*?a");
    nMatched += strLong.Matches(achCounted, sizeof achCounted);
    nMatched += CTextValue().Matches("*");
    long nAfter = CountAllocations();
    EXPECT_EQ(nAfter, nBefore);
    EXPECT_EQ(nMatched, 4);
}

// The command-line splitting appends byte by byte: a buffer copied whole for
// every byte would make a long command line cost the square of its length.
TEST_F(StringAllocationTest, AppendingByteByByteAllocatesAsTheBufferDoubles) {
    CString strText;
    long nBefore = CountAllocations();
    for (int i = 0; i < 100000; ++i) strText += static_cast<char>('a' + i % 26);
    long nAllocations = CountAllocations() - nBefore;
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
