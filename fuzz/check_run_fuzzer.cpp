// libFuzzer target: the whole check run, from an argument vector and the
// system's answers to the exit status, the message box and the questions
// asked.
//
// The input chooses the arguments (numbers, directories, switches and raw
// bytes) and everything the scripted fake system answers: for every directory
// the arguments can name, its free bytes or a failure with any error code but
// 0, and whether two directories are one volume. The run goes through the
// framework's main routine. The exact outcome of each case is the check-run
// table's business; here every run must show properties that hold whatever
// the rules say in detail, read from the fake's typed log:
//   - the status is 0, 15, 99, 250, or the code that the error box shows;
//   - a failed query never ends with 0;
//   - at most one box, one of the program's texts; a usage box comes before
//     any query;
//   - the process is prepared once, before anything else;
//   - more free space never turns a pass into a fail, less never a fail into
//     a pass, and a larger requirement never turns a fail into a pass;
//   - where the arguments' roles are known (amount, directory, amount,
//     directory), the free space of every directory that passed, worked out
//     in 128-bit arithmetic, holds its request (the sum of both when the fake
//     answered one volume), and a 250 has a directory that does not.
// A broken property, or any complaint of the fake about a question it was not
// scripted for, aborts.
#include <fuzzer/FuzzedDataProvider.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/Support.h"
#include "tests/FakeSystem.h"
#include "tests/MessageTexts.h"
#include "tests/RunProgram.h"

namespace {

typedef unsigned __int128 u128;

const u128 TOP64 = UINT64_MAX;  // where counts, products and sums are held
const u128 MEGABYTE = 1000000;

// ---------------------------------------------------------------------------
// An amount as a 128-bit reference reads it.

bool IsWhiteSpace(char ch) {
    return ch != '\0' && std::string(" \t\n\v\f\r").find(ch) != std::string::npos;
}
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Leading white space, a sign, digits, anything; too large a value is held at
// the top whatever the sign, a minus sign on a value that fits negates it
// modulo 2^64.
bool ReadAmount(const std::string& strText, u128& nValue) {
    size_t i = 0;
    while (i < strText.size() && IsWhiteSpace(strText[i])) ++i;
    bool bMinus = false;
    if (i < strText.size() && (strText[i] == '+' || strText[i] == '-'))
        bMinus = strText[i++] == '-';
    if (i >= strText.size() || !IsDigit(strText[i])) return false;
    nValue = 0;
    for (; i < strText.size() && IsDigit(strText[i]); ++i) {
        nValue = nValue * 10 + static_cast<unsigned>(strText[i] - '0');
        if (nValue > TOP64) nValue = TOP64 + 1;  // remembered as "too large"
    }
    if (nValue > TOP64) {
        nValue = TOP64;
    } else if (bMinus && nValue != 0) {
        nValue = TOP64 + 1 - nValue;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Building the input.

const char* const TOKENS[] = {
    "",      "-",    "/",    "--",  "-5",    "/x",   "5",   "0",   "d",    "d:",  "d:\\",
    "D:\\x", "e:\\", "a:\\", "B:",  "z:\\y", "c:\\", " -1", "+5",  "5MB",  "2.9", "0x10",
    "x",     "1",    "d:x",  "d:/", "a:x",   "\"",   " ",   "\t7", "\xE4", "Z",   "C:\\a b",
};

const uint64_t INTERESTING_COUNTS[] = {
    0, 1, 5, 18446744073709ull, 18446744073710ull, UINT64_MAX / 2, UINT64_MAX - 1, UINT64_MAX,
};

std::string DecimalOf(u128 n) {
    std::string str;
    do {
        str.insert(str.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
        n /= 10;
    } while (n != 0);
    return str;
}

std::string MakeAmount(FuzzedDataProvider& fdp) {
    std::string str;
    const char achSpace[] = " \t\n\v\f\r";
    for (int n = fdp.ConsumeIntegralInRange(0, 2); n > 0; --n)
        str += achSpace[fdp.ConsumeIntegralInRange(0, 5)];
    switch (fdp.ConsumeIntegralInRange(0, 3)) {
        case 1:
            str += '+';
            break;
        case 2:
            str += '-';
            break;
        default:
            break;
    }
    str.append(fdp.ConsumeIntegralInRange(0, 2), '0');
    switch (fdp.ConsumeIntegralInRange(0, 3)) {
        case 0:
            str += DecimalOf(fdp.PickValueInArray(INTERESTING_COUNTS));
            break;
        case 1:
            str += DecimalOf(fdp.ConsumeIntegral<uint64_t>());
            break;
        case 2: {  // past 2^64 - 1, or just below or above it
            u128 n =
                (u128(fdp.ConsumeIntegral<uint64_t>()) << 64) | fdp.ConsumeIntegral<uint64_t>();
            str += DecimalOf(fdp.ConsumeBool() ? n : TOP64 + fdp.ConsumeIntegralInRange(-3, 3));
            break;
        }
        default:
            str += DecimalOf(fdp.ConsumeIntegralInRange<uint64_t>(0, 20000));
            break;
    }
    const char* const apszTails[] = {"",      "",   "MB",   ".9", "x",  " ",
                                     "7\xE4", "GB", " 000", "e6", "MiB"};
    str += fdp.PickValueInArray(apszTails);
    return str;
}

std::string MakeDir(FuzzedDataProvider& fdp) {
    const char achLetters[] = {'c', 'd', 'D', 'e', 'z', 'Z', 'a', 'B', '1', ' ', '\xE4', '\\'};
    std::string str(1, fdp.ConsumeBool() ? fdp.PickValueInArray(achLetters)
                                         : static_cast<char>(fdp.ConsumeIntegralInRange(1, 255)));
    const char* const apszForms[] = {"", ":", ":\\", ":\\", ":/", "x"};
    str += fdp.PickValueInArray(apszForms);
    const char* const apszTails[] = {"", "", "x", "y", "data", "tmp\\x", "x ", "\xE4"};
    str += fdp.PickValueInArray(apszTails);
    return str;
}

std::vector<std::string> MakeArgs(FuzzedDataProvider& fdp) {
    std::vector<std::string> arrArgs(fdp.ConsumeIntegralInRange(0, 6));
    for (std::string& strArg : arrArgs) {
        switch (fdp.ConsumeIntegralInRange(0, 5)) {
            case 0:
                strArg = fdp.PickValueInArray(TOKENS);
                break;
            case 1:
            case 2:
                strArg = MakeAmount(fdp);
                break;
            case 3:
            case 4:
                strArg = MakeDir(fdp);
                break;
            default:
                strArg = fdp.ConsumeRandomLengthString(24);
                break;
        }
        strArg = strArg.substr(0, strArg.find('\0'));  // an argument holds no zero byte
    }
    return arrArgs;
}

const DWORD INTERESTING_ERRORS[] = {2, 3, 5, 15, 21, 31, 99, 161, 250, 0x80070005u, 0xFFFFFFFFu};

DWORD MakeError(FuzzedDataProvider& fdp) {
    return fdp.ConsumeBool() ? fdp.PickValueInArray(INTERESTING_ERRORS)
                             : fdp.ConsumeIntegral<DWORD>();
}

// The arguments, and where their roles are known, the amounts they ask for.
struct Scenario {
    std::vector<std::string> arrArgs;
    bool bRolesKnown = false;  // arguments 0 to 3 are amount, directory, amount, directory
    int nRequests = 0;
    u128 anMegabytes[2] = {0, 0};
};

Scenario MakeScenario(FuzzedDataProvider& fdp) {
    Scenario scenario;
    if (fdp.ConsumeBool()) {
        scenario.arrArgs = MakeArgs(fdp);
        return scenario;
    }
    scenario.bRolesKnown = true;
    scenario.nRequests = fdp.ConsumeBool() ? 2 : 1;
    for (int i = 0; i < scenario.nRequests; ++i) {
        std::string strAmount = MakeAmount(fdp);
        std::string strDir = MakeDir(fdp);
        strAmount = strAmount.substr(0, strAmount.find('\0'));
        strDir = strDir.substr(0, strDir.find('\0'));
        // Only arguments that keep their roles: a number, and a directory that
        // is neither empty nor a switch.
        if (!ReadAmount(strAmount, scenario.anMegabytes[i]) || strDir.empty() || strDir[0] == '-' ||
            strDir[0] == '/' || strAmount[0] == '-' || strAmount[0] == '/') {
            scenario.bRolesKnown = false;
        }
        scenario.arrArgs.push_back(strAmount);
        scenario.arrArgs.push_back(strDir);
    }
    return scenario;
}

// Every path a run may ask about: each argument as it stands and completed to
// a drive root, and the default c:\.
std::set<std::string> CandidatePaths(const std::vector<std::string>& arrArgs) {
    std::set<std::string> setPaths{"c:\\"};
    for (const std::string& strArg : arrArgs) {
        if (strArg.empty()) continue;
        setPaths.insert(strArg);
        setPaths.insert(strArg + "\\");
        setPaths.insert(strArg + ":\\");
    }
    return setPaths;
}

// Free bytes around a few interesting values.
uint64_t MakeFreeBytes(FuzzedDataProvider& fdp) {
    switch (fdp.ConsumeIntegralInRange(0, 3)) {
        case 0: {
            uint64_t nCount = fdp.PickValueInArray(INTERESTING_COUNTS);
            uint64_t nBytes = SaturatingMultiply(nCount, 1000000);
            return nBytes - std::min<uint64_t>(nBytes, fdp.ConsumeIntegralInRange(0, 1));
        }
        case 1:
            return fdp.PickValueInArray(INTERESTING_COUNTS);
        case 2:
            return fdp.ConsumeIntegralInRange<uint64_t>(0, 20000) * 1000000;
        default:
            return fdp.ConsumeIntegral<uint64_t>();
    }
}

void ScriptSystem(FuzzedDataProvider& fdp, const std::vector<std::string>& arrArgs,
                  CFakeSystem& fake) {
    fake.SetSameVolume(fdp.ConsumeBool());
    for (const std::string& strPath : CandidatePaths(arrArgs)) {
        if (fdp.ConsumeIntegralInRange(0, 3) != 0) {
            fake.SetFreeBytes(strPath, MakeFreeBytes(fdp));
        } else {
            DWORD dwError = MakeError(fdp);
            fake.SetQueryError(strPath, dwError != 0 ? dwError : ERROR_GEN_FAILURE);
        }
    }
}

// ---------------------------------------------------------------------------
// The run and its properties.

struct Outcome {
    int nStatus = 0;
    std::vector<FakeCall> arrCalls;
};

Outcome Run(const CFakeSystem& fakeScripted, const std::vector<std::string>& arrArgs) {
    CFakeSystem fake(fakeScripted);
    Outcome outcome;
    outcome.nStatus = RunProgram(fake, arrArgs);
    outcome.arrCalls = fake.m_arrCalls;
    return outcome;
}

class CAbortOnFailure : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (result.failed()) {
            fprintf(stderr, "the fake system failed the run at %s:%d: %s\n",
                    result.file_name() != nullptr ? result.file_name() : "?", result.line_number(),
                    result.summary());
            abort();
        }
    }
};

void PrintText(const char* pszLabel, const std::string& str) {
    fprintf(stderr, "%s [", pszLabel);
    for (unsigned char ch : str)
        fprintf(stderr, ch >= 0x20 && ch < 0x7F && ch != '\\' ? "%c" : "\\x%02x", ch);
    fprintf(stderr, "]\n");
}

[[noreturn]] void Broken(const char* pszWhat, const std::vector<std::string>& arrArgs,
                         const Outcome& outcome) {
    fprintf(stderr, "check run: %s (status %d)\n", pszWhat, outcome.nStatus);
    for (const std::string& strArg : arrArgs) PrintText("  argument", strArg);
    for (const FakeCall& call : outcome.arrCalls) {
        switch (call.nKind) {
            case FakeCall::Prepare:
                fprintf(stderr, "  prepared\n");
                break;
            case FakeCall::FreeBytes:
                PrintText("  free bytes of", call.strDir1);
                break;
            case FakeCall::SameVolume:
                PrintText("  one volume?", call.strDir1 + " | " + call.strDir2);
                break;
            case FakeCall::MessageBox:
                PrintText("  box", call.strText);
                break;
        }
    }
    abort();
}

bool StartsWith(const std::string& str, const char* pszPrefix) {
    return str.rfind(pszPrefix, 0) == 0;
}

// The free bytes the fake answered for a directory, or false for a failure.
bool FreeBytesOf(const CFakeSystem& fake, const std::string& strDir, u128& nFreeBytes) {
    const FakeAnswer& answer = fake.m_mapAnswers.at(strDir);
    nFreeBytes = answer.nFreeBytes;
    return answer.dwError == ERROR_SUCCESS;
}

void CheckProperties(const CFakeSystem& fake, const Scenario& scenario, const Outcome& outcome) {
    const std::vector<std::string>& arrArgs = scenario.arrArgs;
    std::vector<std::string> arrAsked;
    std::vector<const FakeCall*> arrBoxes;
    const FakeCall* pVolumeCall = nullptr;
    if (outcome.arrCalls.empty() || outcome.arrCalls[0].nKind != FakeCall::Prepare)
        Broken("the process not prepared first", arrArgs, outcome);
    for (size_t i = 0; i < outcome.arrCalls.size(); ++i) {
        const FakeCall& call = outcome.arrCalls[i];
        if (call.nKind == FakeCall::Prepare && i != 0)
            Broken("the process prepared twice", arrArgs, outcome);
        if (call.nKind == FakeCall::FreeBytes) arrAsked.push_back(call.strDir1);
        if (call.nKind == FakeCall::MessageBox) arrBoxes.push_back(&call);
        if (call.nKind == FakeCall::SameVolume) {
            if (pVolumeCall != nullptr || !arrAsked.empty())
                Broken("one volume? asked twice, or after a query", arrArgs, outcome);
            pVolumeCall = &call;
        }
    }
    if (arrBoxes.size() > 1) Broken("more than one box", arrArgs, outcome);
    if (arrAsked.size() > 2) Broken("more than two queries", arrArgs, outcome);

    std::vector<u128> arrFree(arrAsked.size());
    std::vector<bool> arrOk(arrAsked.size());
    for (size_t i = 0; i < arrAsked.size(); ++i) {
        u128 nFree = 0;
        arrOk[i] = FreeBytesOf(fake, arrAsked[i], nFree);
        arrFree[i] = nFree;
    }
    bool bFailedQuery = !arrAsked.empty() && !arrOk.back();
    for (size_t i = 0; i + 1 < arrAsked.size(); ++i)
        if (!arrOk[i]) Broken("a query after a failed one", arrArgs, outcome);

    int nStatus = outcome.nStatus;
    // (The system's own code may be 250, or 15, or 99: the box then says so.)
    if (bFailedQuery && nStatus == 0) Broken("a failed query ends with 0", arrArgs, outcome);

    if (arrBoxes.empty()) {
        if (nStatus != 0 && nStatus != 15 && nStatus != 250)
            Broken("a status other than 0, 15 or 250 without a box", arrArgs, outcome);
    } else {
        const FakeCall& box = *arrBoxes[0];
        std::string strQueryFailed = QueryFailedText(nStatus);
        std::string strPrefix = QueryFailedText(0);
        strPrefix.resize(strPrefix.size() - 1);  // without the code
        bool bUsage = box.strCaption == USAGE_CAPTION && box.strText == USAGE_TEXT;
        bool bNotAbsolute = box.strCaption == ERROR_CAPTION && box.strText == NOT_ABSOLUTE_TEXT;
        bool bQueryError =
            box.strCaption == ERROR_CAPTION && StartsWith(box.strText, strPrefix.c_str());
        if (!bUsage && !bNotAbsolute && !bQueryError)
            Broken("a box of no known text", arrArgs, outcome);
        if ((bUsage || bNotAbsolute) && (nStatus != 99 || !arrAsked.empty()))
            Broken("a usage message after a query, or with a status other than 99", arrArgs,
                   outcome);
        if (bQueryError) {
            if (!bFailedQuery) Broken("an error box without a failed query", arrArgs, outcome);
            bool bFirst = arrAsked.size() == 1;
            if (bFirst ? box.strText != strQueryFailed : nStatus != 99)
                Broken("the status is not the first query's code, or 99 for the second", arrArgs,
                       outcome);
        }
    }

    // In 128-bit arithmetic, where the arguments' roles are known.
    if (!scenario.bRolesKnown || bFailedQuery || (nStatus != 0 && nStatus != 250)) return;
    if (arrAsked.empty()) Broken("an answer without a query", arrArgs, outcome);
    u128 anNeeded[2] = {scenario.anMegabytes[0] * MEGABYTE, scenario.anMegabytes[1] * MEGABYTE};
    // Two requests are weighed against each other once, about the two
    // directories as the run normalised them; the fake's answer says whether
    // they are one volume.
    if (scenario.nRequests == 2) {
        if (pVolumeCall == nullptr) Broken("two requests, one volume? not asked", arrArgs, outcome);
        if (pVolumeCall->strDir1 != arrAsked[0] ||
            (arrAsked.size() == 2 && pVolumeCall->strDir2 != arrAsked[1]))
            Broken("one volume? asked of other directories than the queries", arrArgs, outcome);
        if (fake.m_nSameVolume == 1) {
            anNeeded[0] = anNeeded[1] =
                (scenario.anMegabytes[0] + scenario.anMegabytes[1]) * MEGABYTE;
        }
    } else if (pVolumeCall != nullptr) {
        Broken("one volume? asked of one request", arrArgs, outcome);
    }
    for (size_t i = 0; i < arrAsked.size(); ++i) {
        bool bLast = i + 1 == arrAsked.size();
        bool bHolds = arrFree[i] >= anNeeded[i];
        if (!bLast && !bHolds) Broken("a request that is short went on", arrArgs, outcome);
        if (bLast && bHolds != (nStatus == 0))
            Broken("the answer disagrees with the free space", arrArgs, outcome);
    }
    if (nStatus == 0 && static_cast<int>(arrAsked.size()) != scenario.nRequests)
        Broken("a pass without every request asked", arrArgs, outcome);
}

// Every successful answer given more (bMore) or less free space.
CFakeSystem WithFreeSpaceMoved(const CFakeSystem& fake, bool bMore) {
    CFakeSystem fakeMoved(fake);
    for (auto& entry : fakeMoved.m_mapAnswers) {
        uint64_t& nFree = entry.second.nFreeBytes;
        nFree = bMore ? SaturatingAdd(nFree, nFree / 2 + 1) : nFree / 2;
    }
    return fakeMoved;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CAbortOnFailure);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbData, size_t nSize) {
    FuzzedDataProvider fdp(pbData, nSize);
    Scenario scenario = MakeScenario(fdp);
    CFakeSystem fake;
    ScriptSystem(fdp, scenario.arrArgs, fake);

    Outcome outcome = Run(fake, scenario.arrArgs);
    CheckProperties(fake, scenario, outcome);

    // Free space and requirement move the answer one way only.
    if (outcome.nStatus == 0 || outcome.nStatus == 250) {
        bool bPassed = outcome.nStatus == 0;
        CFakeSystem fakeMoved = WithFreeSpaceMoved(fake, bPassed);
        Outcome outcomeMoved = Run(fakeMoved, scenario.arrArgs);
        if (outcomeMoved.nStatus != outcome.nStatus)
            Broken(bPassed ? "more free space fails" : "less free space passes", scenario.arrArgs,
                   outcomeMoved);
    }
    if (outcome.nStatus == 250 && scenario.bRolesKnown) {
        Scenario larger = scenario;
        u128 nLarger = scenario.anMegabytes[0] + 1 + fdp.ConsumeIntegralInRange(0, 1000);
        if (nLarger <= TOP64) {
            larger.arrArgs[0] = DecimalOf(nLarger);
            Outcome outcomeLarger = Run(fake, larger.arrArgs);
            if (outcomeLarger.nStatus != 250)
                Broken("a larger requirement passes", larger.arrArgs, outcomeLarger);
        }
    }
    return 0;
}
