// libFuzzer target: the whole check run, from an argument vector and the
// system's answers to the exit status, the message box and the calls made.
//
// The input chooses the arguments (numbers, directories, switches and raw
// bytes) and everything the scripted fake system answers: the version record,
// a failure of the version query, of the library load or of the lookup (on the
// first query or from the second on), the answer of either free-space call
// for each directory the run may query (free bytes, or a failure with any
// last-error value, 0 included), and whether two directories share a volume
// by their letters or by the devices the fake is given. The run goes through
// the framework's main routine; an oracle written here, in 128-bit arithmetic,
// says what must come out. A difference, or any complaint of the fake about
// a call it was not scripted for, aborts.
#include <fuzzer/FuzzedDataProvider.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/SpaceCheckApp.h"
#include "tests/FakeWin32.h"
#include "tests/MessageTexts.h"

namespace {

typedef unsigned __int128 u128;

const u128 TOP64 = UINT64_MAX;  // where counts, products and sums are held
const u128 MEGABYTE = 1000000;

// ---------------------------------------------------------------------------
// The oracle.

// The arguments after collection and validation.
struct Validated {
    enum { Ok, UsageError, NotAbsolute } nOutcome;
    std::string strDir1, strDir2;
    u128 nMegabytes1 = 0, nMegabytes2 = 0;
    bool bTwoRequests = false;
};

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

char UpperAsciiLetter(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch; }

// "d" and "d:" become "d:\"; then "<c to z>:\" must begin the text.
decltype(Validated::Ok) NormaliseDir(std::string& strDir) {
    if (strDir.size() == 1) strDir += ":\\";
    if (strDir.size() < 2 || strDir[1] != ':') return Validated::UsageError;
    if (strDir.size() == 2) strDir += "\\";
    if (strDir[2] != '\\') return Validated::NotAbsolute;
    char chLetter = UpperAsciiLetter(strDir[0]);
    if (chLetter < 'C' || chLetter > 'Z') return Validated::UsageError;
    return Validated::Ok;
}

Validated Validate(const std::vector<std::string>& arrArgs) {
    std::vector<std::string> arrPositional;
    std::string strSwitch;
    for (const std::string& strArg : arrArgs) {
        if (!strArg.empty() && (strArg[0] == '-' || strArg[0] == '/')) {
            if (strSwitch.empty()) strSwitch = strArg.substr(1);
        } else if (!strArg.empty() && arrPositional.size() < 4) {
            arrPositional.push_back(strArg);
        }
    }
    arrPositional.resize(4);

    Validated v;
    v.nOutcome = Validated::UsageError;
    if (arrPositional[0].empty() || !strSwitch.empty()) return v;
    if (!ReadAmount(arrPositional[0], v.nMegabytes1)) return v;
    if (arrPositional[1].empty()) {
        v.strDir1 = "c:\\";
    } else {
        v.strDir1 = arrPositional[1];
        if (!arrPositional[2].empty()) {
            if (!ReadAmount(arrPositional[2], v.nMegabytes2) || arrPositional[3].empty()) return v;
            v.bTwoRequests = true;
            v.strDir2 = arrPositional[3];
        }
    }
    v.nOutcome = NormaliseDir(v.strDir1);
    if (v.nOutcome == Validated::Ok && v.bTwoRequests) v.nOutcome = NormaliseDir(v.strDir2);
    return v;
}

struct Request {
    std::string strDir;
    u128 nBytes;  // required; past 2^64 - 1 it is never met
};

u128 Held(u128 n) { return n > TOP64 ? TOP64 : n; }

// The checks to make: two requests on one volume are two checks, in order, of
// their sum (held at 2^64 - 1 megabytes).
std::vector<Request> Requests(const Validated& v, bool bSameVolume) {
    if (!v.bTwoRequests) return {{v.strDir1, v.nMegabytes1 * MEGABYTE}};
    if (bSameVolume) {
        u128 nSum = Held(v.nMegabytes1 + v.nMegabytes2) * MEGABYTE;
        return {{v.strDir1, nSum}, {v.strDir2, nSum}};
    }
    return {{v.strDir1, v.nMegabytes1 * MEGABYTE}, {v.strDir2, v.nMegabytes2 * MEGABYTE}};
}

// What the scripted system answers.
struct System {
    DWORD dwPlatformId = 2, dwBuild = 0;
    bool bVersionFails = false, bLoadFails = false, bLookupFails = false;
    int nVersionsBefore = 0, nLoadsBefore = 0, nLookupsBefore = 0;
    DWORD dwLoadError = 0, dwLookupError = 0;
    std::map<std::string, FakeDiskAnswer> mapNew;
    std::map<std::string, FakeOldDiskAnswer> mapOld;
};

struct Expected {
    int nStatus = 0;
    std::string strCaption, strText;  // no box when the caption is empty
    std::vector<std::string> arrCalls;
};

// A step of the query fails this time: counts down the successes before.
bool Fails(bool bFails, int& nBefore) {
    if (!bFails) return false;
    if (nBefore > 0) return --nBefore, false;
    return true;
}

// One free-space query: the calls it makes, and its code and free bytes.
DWORD Query(System& sys, const std::string& strDir, u128& nFree,
            std::vector<std::string>& arrCalls) {
    nFree = 0;
    arrCalls.push_back("GetVersionExA");
    // A record the system did not fill reads as zeros: an unknown platform.
    bool bKnown = !Fails(sys.bVersionFails, sys.nVersionsBefore);
    DWORD dwPlatform = bKnown ? sys.dwPlatformId : 0;
    DWORD dwBuildLow = bKnown ? (sys.dwBuild & 0xFFFF) : 0;
    auto failed = [&](DWORD dwError) {
        arrCalls.push_back("GetLastError");
        return dwError != 0 ? dwError : 31;  // a failure never reads as success
    };

    if (dwPlatform == 1 && dwBuildLow <= 1000) {
        arrCalls.push_back("GetDiskFreeSpaceA " + strDir);
        const FakeOldDiskAnswer& a = sys.mapOld.at(strDir);
        if (!a.bOk) return failed(a.dwError);
        nFree = Held(u128(a.dwSectorsPerCluster) * a.dwBytesPerSector * a.dwFreeClusters);
        return 0;
    }
    arrCalls.push_back("LoadLibraryA KERNEL32.DLL");
    if (Fails(sys.bLoadFails, sys.nLoadsBefore)) return failed(sys.dwLoadError);
    arrCalls.push_back("GetProcAddress GetDiskFreeSpaceExA");
    if (Fails(sys.bLookupFails, sys.nLookupsBefore)) {
        arrCalls.push_back("FreeLibrary");
        return failed(sys.dwLookupError);
    }
    arrCalls.push_back("GetDiskFreeSpaceExA " + strDir);
    arrCalls.push_back("FreeLibrary");
    const FakeDiskAnswer& a = sys.mapNew.at(strDir);
    if (!a.bOk) return failed(a.dwError);
    nFree = a.nTotalFreeBytes;
    return 0;
}

Expected Predict(const Validated& v, const std::vector<Request>& arrRequests, System sys) {
    Expected e;
    if (v.nOutcome == Validated::UsageError) {
        e.nStatus = 99;
        e.strCaption = USAGE_CAPTION;
        e.strText = USAGE_TEXT;
        e.arrCalls = {"MessageBoxA"};
        return e;
    }
    if (v.nOutcome == Validated::NotAbsolute) {
        e.nStatus = 99;
        e.strCaption = ERROR_CAPTION;
        e.strText = ABSOLUTE_PATH_TEXT;
        e.arrCalls = {"MessageBoxA"};
        return e;
    }
    for (size_t i = 0; i < arrRequests.size(); ++i) {
        u128 nFree;
        DWORD dwCode = Query(sys, arrRequests[i].strDir, nFree, e.arrCalls);
        if (dwCode == 3) {
            e.nStatus = 15;
            return e;
        }
        if (dwCode != 0) {
            e.strCaption = ERROR_CAPTION;
            e.strText =
                "Error with DDriveFree RC = " + std::to_string(static_cast<int32_t>(dwCode));
            e.arrCalls.push_back("MessageBoxA");
            e.nStatus = i == 0 ? static_cast<int32_t>(dwCode) : 99;
            return e;
        }
        if (nFree < arrRequests[i].nBytes) {
            e.nStatus = 250;
            return e;
        }
    }
    e.nStatus = 0;
    return e;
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
    const char* const apszTails[] = {"", "", "MB", ".9", "x", " ", "7\xE4"};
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

const DWORD INTERESTING_ERRORS[] = {0, 2, 3, 5, 15, 21, 31, 99, 161, 250, 0x80070005u, 0xFFFFFFFFu};

DWORD MakeError(FuzzedDataProvider& fdp) {
    return fdp.ConsumeBool() ? fdp.PickValueInArray(INTERESTING_ERRORS)
                             : fdp.ConsumeIntegral<DWORD>();
}

// Near what the request needs, so that both sides of the comparison come up.
uint64_t MakeFreeBytes(FuzzedDataProvider& fdp, u128 nRequirement) {
    u128 nRequired = Held(nRequirement);
    switch (fdp.ConsumeIntegralInRange(0, 4)) {
        case 0:
            return static_cast<uint64_t>(nRequired);
        case 1:
            return static_cast<uint64_t>(nRequired == 0 ? 0 : nRequired - 1);
        case 2:
            return static_cast<uint64_t>(nRequired == TOP64 ? TOP64 : nRequired + 1);
        case 3:
            return fdp.PickValueInArray(INTERESTING_COUNTS) * (fdp.ConsumeBool() ? 1000000 : 1);
        default:
            return fdp.ConsumeIntegral<uint64_t>();
    }
}

void MakeAnswers(FuzzedDataProvider& fdp, const Request& request, System& sys) {
    if (sys.mapNew.count(request.strDir) != 0) return;
    FakeDiskAnswer& answerNew = sys.mapNew[request.strDir];
    answerNew.bOk = fdp.ConsumeIntegralInRange(0, 3) != 0;
    answerNew.dwError = answerNew.bOk ? 0 : MakeError(fdp);
    answerNew.nTotalFreeBytes = answerNew.bOk ? MakeFreeBytes(fdp, request.nBytes) : 0;
    // The caller's share and the disk's size differ from the free bytes.
    answerNew.nAvailableToCaller = answerNew.nTotalFreeBytes ^ fdp.ConsumeIntegral<uint64_t>();
    answerNew.nTotalBytes = fdp.ConsumeIntegral<uint64_t>();

    FakeOldDiskAnswer& answerOld = sys.mapOld[request.strDir];
    answerOld.bOk = fdp.ConsumeIntegralInRange(0, 3) != 0;
    answerOld.dwError = answerOld.bOk ? 0 : MakeError(fdp);
    if (fdp.ConsumeBool()) {
        answerOld.dwSectorsPerCluster = fdp.ConsumeIntegral<DWORD>();
        answerOld.dwBytesPerSector = fdp.ConsumeIntegral<DWORD>();
        answerOld.dwFreeClusters = fdp.ConsumeIntegral<DWORD>();
    } else {  // clusters of single bytes around the requirement
        u128 nFree = MakeFreeBytes(fdp, request.nBytes);
        answerOld.dwSectorsPerCluster = 1;
        answerOld.dwBytesPerSector = 1;
        answerOld.dwFreeClusters = nFree > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(nFree);
    }
    answerOld.dwTotalClusters = fdp.ConsumeIntegral<DWORD>();
}

void MakeVersion(FuzzedDataProvider& fdp, System& sys) {
    const DWORD adwPlatforms[] = {0, 1, 1, 2, 3};
    sys.dwPlatformId =
        fdp.ConsumeBool() ? fdp.PickValueInArray(adwPlatforms) : fdp.ConsumeIntegral<DWORD>();
    const DWORD adwBuilds[] = {0, 950, 1000, 1001, 1111, 0x000103E8u, 0xFFFF03E9u, 65535};
    sys.dwBuild =
        fdp.ConsumeBool() ? fdp.PickValueInArray(adwBuilds) : fdp.ConsumeIntegral<DWORD>();
    sys.bVersionFails = fdp.ConsumeIntegralInRange(0, 7) == 0;
    sys.nVersionsBefore = fdp.ConsumeIntegralInRange(0, 1);
    sys.bLoadFails = fdp.ConsumeIntegralInRange(0, 7) == 0;
    sys.nLoadsBefore = fdp.ConsumeIntegralInRange(0, 1);
    sys.dwLoadError = MakeError(fdp);
    sys.bLookupFails = fdp.ConsumeIntegralInRange(0, 7) == 0;
    sys.nLookupsBefore = fdp.ConsumeIntegralInRange(0, 1);
    sys.dwLookupError = MakeError(fdp);
}

// ---------------------------------------------------------------------------
// The run and its comparison.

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

void Mismatch(const char* pszWhat, const std::vector<std::string>& arrArgs) {
    fprintf(stderr, "check run: %s differs\n", pszWhat);
    for (const std::string& strArg : arrArgs) PrintText("  argument", strArg);
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CAbortOnFailure);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbData, size_t nSize) {
    FuzzedDataProvider fdp(pbData, nSize);
    std::vector<std::string> arrArgs = MakeArgs(fdp);
    System sys;
    MakeVersion(fdp, sys);

    Validated validated = Validate(arrArgs);
    bool bDevicesDecide = fdp.ConsumeBool();
    std::map<std::string, uint64_t> mapDevices;  // a directory without one cannot be examined
    bool bSameVolume = false;
    if (validated.nOutcome == Validated::Ok && validated.bTwoRequests) {
        if (bDevicesDecide) {
            for (const std::string& strDir : {validated.strDir1, validated.strDir2})
                if (fdp.ConsumeIntegralInRange(0, 3) != 0)
                    mapDevices[strDir] = fdp.ConsumeIntegralInRange(1, 2);
            // Different only when both have a device and the devices differ.
            bSameVolume = mapDevices.count(validated.strDir1) == 0 ||
                          mapDevices.count(validated.strDir2) == 0 ||
                          mapDevices[validated.strDir1] == mapDevices[validated.strDir2];
        } else {
            bSameVolume =
                UpperAsciiLetter(validated.strDir1[0]) == UpperAsciiLetter(validated.strDir2[0]);
        }
    }
    std::vector<Request> arrRequests;
    if (validated.nOutcome == Validated::Ok) arrRequests = Requests(validated, bSameVolume);
    for (const Request& request : arrRequests) MakeAnswers(fdp, request, sys);
    Expected expected = Predict(validated, arrRequests, sys);

    // Script the fake with the same system; only the directories the oracle
    // expects to be queried have answers.
    CFakeWin32& fake = CFakeWin32::Get();
    fake.Reset();
    fake.SetVersion(sys.dwPlatformId, 4, 10, sys.dwBuild);
    fake.m_bVersionFails = sys.bVersionFails;
    fake.m_nVersionsBeforeFailure = sys.nVersionsBefore;
    fake.m_bLoadFails = sys.bLoadFails;
    fake.m_nLoadsBeforeFailure = sys.nLoadsBefore;
    fake.m_dwLoadError = sys.dwLoadError;
    fake.m_bProcMissing = sys.bLookupFails;
    fake.m_nLookupsBeforeFailure = sys.nLookupsBefore;
    fake.m_dwProcError = sys.dwLookupError;
    fake.m_mapDisksEx = sys.mapNew;
    fake.m_mapDisks = sys.mapOld;
    if (bDevicesDecide) {
        fake.m_bDevicesDecide = true;  // also when neither directory has a device
        for (const auto& device : mapDevices) fake.SetDevice(device.first, device.second);
    }

    int nStatus;
    {
        CSpaceCheckApp app;
        std::vector<const char*> arrArgv{"roomgauge.exe"};
        for (const std::string& strArg : arrArgs) arrArgv.push_back(strArg.c_str());
        arrArgv.push_back(nullptr);
        nStatus = AfxWinMain(static_cast<int>(arrArgv.size() - 1), arrArgv.data());
    }

    if (nStatus != expected.nStatus) {
        fprintf(stderr, "status %d, expected %d\n", nStatus, expected.nStatus);
        Mismatch("the exit status", arrArgs);
    }
    std::vector<std::string> arrCalls;
    for (const std::string& strCall : fake.m_arrCalls)
        if (strCall.rfind("SetErrorMode", 0) != 0 && strCall.rfind("IsSameVolume", 0) != 0)
            arrCalls.push_back(strCall);
    if (arrCalls != expected.arrCalls) {
        for (const std::string& strCall : expected.arrCalls) PrintText("  expected call", strCall);
        for (const std::string& strCall : arrCalls) PrintText("  made call", strCall);
        Mismatch("the sequence of system calls", arrArgs);
    }
    if (fake.m_nLoaded != 0) Mismatch("the balance of library loads and releases", arrArgs);
    if (fake.m_arrBoxes.size() != (expected.strCaption.empty() ? 0u : 1u))
        Mismatch("the number of boxes", arrArgs);
    if (!fake.m_arrBoxes.empty()) {
        const FakeMessageBox& box = fake.m_arrBoxes[0];
        if (box.bHasOwner || box.uType != static_cast<UINT>(MB_ICONERROR))
            Mismatch("the box's kind", arrArgs);
        if (box.strCaption != expected.strCaption || box.strText != expected.strText) {
            PrintText("  caption", box.strCaption);
            PrintText("  text", box.strText);
            PrintText("  expected text", expected.strText);
            Mismatch("the box", arrArgs);
        }
    }
    return 0;
}
