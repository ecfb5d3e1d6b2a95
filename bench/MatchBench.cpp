// CTextValue::Matches against the C library's fnmatch (flags 0) on typical
// file-name patterns and on adversarial ones. The patterns hold no '[' or
// '\', so both give the same answers, which each run checks first.
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <string>

#include "text/TextValue.h"

namespace {

struct SBenchCase {
    const char* pszName;
    const char* pszPattern;
    std::string strText;
};

// A fixed 200-byte text of lower-case letters from a small generator: it
// starts with a, ends with c, and has b's and c's all along, so a*b*c restarts
// often before it matches.
std::string MakeLetters(size_t nLength) {
    std::string str;
    unsigned nState = 12345;
    for (size_t i = 0; i < nLength; ++i) {
        nState = nState * 1103515245u + 12345u;
        str += static_cast<char>('a' + (nState >> 16) % 26);
    }
    str.front() = 'a';
    str.back() = 'c';
    return str;
}

std::string MakeOtherLetters(size_t nLength) {
    std::string str;
    for (size_t i = 0; i < nLength; ++i) str += static_cast<char>('b' + i % 20);
    return str;
}

const SBenchCase s_aCases[] = {
    {"star_txt", "*.txt", "quarterly_sales_report_v12.txt"},
    {"data_qq_csv", "data_??.csv", "data_07.csv"},
    {"a_b_c_200", "a*b*c", MakeLetters(200)},
    {"adv_a_a_a_a_b", "a*a*a*a*b", std::string(60, 'a')},
    {"adv_qstar_x", "*?*?*?x", MakeOtherLetters(60)},
};

void RunMatches(benchmark::State& state, const SBenchCase* pCase) {
    CTextValue strText(CString(pCase->strText.data(), static_cast<int>(pCase->strText.size())));
    const char* pszPattern = pCase->pszPattern;
    if (strText.Matches(pszPattern) != (fnmatch(pszPattern, pCase->strText.c_str(), 0) == 0))
        state.SkipWithError("Matches and fnmatch disagree");
    for (auto _ : state) {
        benchmark::DoNotOptimize(pszPattern);
        benchmark::DoNotOptimize(strText.Matches(pszPattern));
    }
}

void RunFnmatch(benchmark::State& state, const SBenchCase* pCase) {
    const char* pszText = pCase->strText.c_str();
    const char* pszPattern = pCase->pszPattern;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pszPattern);
        benchmark::DoNotOptimize(fnmatch(pszPattern, pszText, 0));
    }
}

int RegisterCases() {
    for (const SBenchCase& c : s_aCases) {
        benchmark::RegisterBenchmark((std::string("Matches/") + c.pszName).c_str(), RunMatches, &c);
        benchmark::RegisterBenchmark((std::string("fnmatch/") + c.pszName).c_str(), RunFnmatch, &c);
    }
    return 0;
}

const int s_nRegistered = RegisterCases();

}  // namespace
