// The check run end to end over the fake system: arguments and drive answers
// in; exit status, message boxes and queried paths out.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/SpaceCheckApp.h"
#include "tests/FakeWin32.h"
#include "tests/MessageTexts.h"

namespace {

const uint64_t MAX64 = UINT64_MAX;
// The largest megabyte count whose bytes fit in 64 bits.
const uint64_t MAX_EXACT_MB = MAX64 / 1000000;

enum NBox { NoBox, UsageBox, ErrorBox };

struct DriveScript {
    std::string strPath;
    bool bOk;
    uint64_t nFreeBytesOrError;
    bool bDevice;  // nFreeBytesOrError is the device IsSameVolume compares
};

struct CheckRunCase {
    const char* pszName;
    std::vector<const char*> arrArgs;
    std::vector<DriveScript> arrDrives;
    int nStatus;
    std::vector<std::string> arrQueried;
    NBox nBox;
    std::string strErrorText;  // for ErrorBox
};

// Named by pszName in test names; printed as its arguments.
void PrintTo(const CheckRunCase& c, std::ostream* pOut) {
    *pOut << "roomgauge";
    for (const char* pszArg : c.arrArgs) *pOut << " [" << pszArg << "]";
}

DriveScript Free(const std::string& strPath, uint64_t nBytes) {
    return DriveScript{strPath, true, nBytes};
}
DriveScript Fails(const std::string& strPath, DWORD dwError) {
    return DriveScript{strPath, false, dwError};
}
// Has the devices decide, as on POSIX systems; a directory given no device
// does not exist.
DriveScript Device(const std::string& strPath, uint64_t nDevice) {
    return DriveScript{strPath, true, nDevice, true};
}

class CheckRunTest : public CFakeWin32Test, public ::testing::WithParamInterface<CheckRunCase> {};

// Runs a new application object through the framework's main routine, with
// rSystem answering.
int RunProgram(CWin32Api& rSystem, const std::vector<const char*>& arrArgs) {
    CSpaceCheckApp app;
    std::vector<const char*> arrArgv{"roomgauge.exe"};
    arrArgv.insert(arrArgv.end(), arrArgs.begin(), arrArgs.end());
    return AfxWinMain(app, rSystem, static_cast<int>(arrArgv.size()), arrArgv.data());
}

TEST_P(CheckRunTest, ExitStatusBoxesAndQueries) {
    const CheckRunCase& c = GetParam();
    for (const DriveScript& drive : c.arrDrives) {
        if (drive.bDevice) {
            Fake().SetDevice(drive.strPath, drive.nFreeBytesOrError);
        } else if (drive.bOk) {
            Fake().SetFreeBytes(drive.strPath, drive.nFreeBytesOrError);
        } else {
            Fake().SetQueryError(drive.strPath, static_cast<DWORD>(drive.nFreeBytesOrError));
        }
    }

    EXPECT_EQ(RunProgram(Fake(), c.arrArgs), c.nStatus);
    EXPECT_EQ(Fake().QueriedPaths(), c.arrQueried);

    if (c.nBox == NoBox) {
        EXPECT_TRUE(Fake().m_arrBoxes.empty());
        return;
    }
    ASSERT_EQ(Fake().m_arrBoxes.size(), 1u);
    const FakeMessageBox& box = Fake().m_arrBoxes[0];
    EXPECT_FALSE(box.bHasOwner);
    EXPECT_EQ(box.uType, static_cast<UINT>(MB_ICONERROR));
    if (c.nBox == UsageBox) {
        EXPECT_EQ(box.strCaption, USAGE_CAPTION);
        EXPECT_EQ(box.strText, USAGE_TEXT);
    } else {
        EXPECT_EQ(box.strCaption, ERROR_CAPTION);
        EXPECT_EQ(box.strText, c.strErrorText);
    }
}

// clang-format off
const CheckRunCase CHECK_RUN_CASES[] = {
    // One request, and its target directory.
    {"NoArguments", {}, {}, 99, {}, UsageBox},
    {"DefaultsToDriveC", {"5"}, {Free("c:\\", 5000000)}, 0, {"c:\\"}, NoBox},
    {"OneByteShort", {"5"}, {Free("c:\\", 4999999)}, 250, {"c:\\"}, NoBox},
    {"LetterCompleted", {"5", "d"}, {Free("d:\\", 5000000)}, 0, {"d:\\"}, NoBox},
    {"LetterColonCompleted", {"5", "d:"}, {Free("d:\\", 5000000)}, 0, {"d:\\"}, NoBox},
    {"DirectoryPassedWhole", {"5", "D:\\data"}, {Free("D:\\data", 5000000)}, 0, {"D:\\data"}, NoBox},
    {"RelativeToDrive", {"5", "d:data"}, {}, 99, {}, ErrorBox, ABSOLUTE_PATH_TEXT},
    {"ForwardSlash", {"5", "d:/"}, {}, 99, {}, ErrorBox, ABSOLUTE_PATH_TEXT},
    {"AbsoluteTestBeforeLetterTest", {"5", "a:x"}, {}, 99, {}, ErrorBox, ABSOLUTE_PATH_TEXT},
    {"NoColon", {"5", "dx"}, {}, 99, {}, UsageBox},
    {"DriveA", {"5", "a:\\"}, {}, 99, {}, UsageBox},
    {"DriveBUpper", {"5", "B:\\"}, {}, 99, {}, UsageBox},
    {"DigitAsDrive", {"5", "1"}, {}, 99, {}, UsageBox},
    {"DriveZ", {"5", "Z:\\"}, {Free("Z:\\", 5000000)}, 0, {"Z:\\"}, NoBox},
    {"DriveZLower", {"0", "z:\\"}, {Free("z:\\", 0)}, 0, {"z:\\"}, NoBox},
    // Switches and empty arguments.
    {"SlashSwitch", {"5", "/x"}, {}, 99, {}, UsageBox},
    {"DashSwitch", {"5", "-x"}, {}, 99, {}, UsageBox},
    {"NegativeNumberIsSwitch", {"-5"}, {}, 99, {}, UsageBox},
    {"LoneSlashIsNothing", {"5", "/"}, {Free("c:\\", 5000000)}, 0, {"c:\\"}, NoBox},
    {"EmptyArgumentTakesNoField", {"5", "", "d:\\"}, {Free("d:\\", 5000000)}, 0, {"d:\\"}, NoBox},
    // Reading the megabyte count.
    {"TrailingTextIgnored", {"5MB"}, {Free("c:\\", 4999999)}, 250, {"c:\\"}, NoBox},
    {"PlusSign", {"+5"}, {Free("c:\\", 4999999)}, 250, {"c:\\"}, NoBox},
    {"FractionDropped", {"2.9"}, {Free("c:\\", 2000000)}, 0, {"c:\\"}, NoBox},
    {"HexReadsAsZero", {"0x10"}, {Free("c:\\", 0)}, 0, {"c:\\"}, NoBox},
    {"NotANumber", {"x"}, {}, 99, {}, UsageBox},
    {"ZeroPasses", {"0"}, {Free("c:\\", 0)}, 0, {"c:\\"}, NoBox},
    {"ZeroPathNotFound", {"0", "q:\\gone"}, {Fails("q:\\gone", ERROR_PATH_NOT_FOUND)}, 15, {"q:\\gone"}, NoBox},
    {"LargestExactCount", {"18446744073709"}, {Free("c:\\", MAX_EXACT_MB * 1000000)}, 0, {"c:\\"}, NoBox},
    {"LargestExactCountShort", {"18446744073709"}, {Free("c:\\", MAX_EXACT_MB * 1000000 - 1)}, 250, {"c:\\"}, NoBox},
    // Past the largest exact count the bytes required do not fit in 64 bits:
    // never met, not even by free space held at 2^64 - 1, and never wrapped
    // to a small number.
    {"ByteProductTooLarge", {"18446744073710"}, {Free("c:\\", MAX64 - 1)}, 250, {"c:\\"}, NoBox},
    {"ByteProductTooLargeForHeldFreeSpace", {"18446744073710"}, {Free("c:\\", MAX64)}, 250, {"c:\\"}, NoBox},
    {"LargestCountTooLarge", {"18446744073709551615"}, {Free("c:\\", MAX64)}, 250, {"c:\\"}, NoBox},
    {"NegatedCountTooLarge", {" -1"}, {Free("c:\\", MAX64)}, 250, {"c:\\"}, NoBox},
    {"OverlongCountTooLarge", {"99999999999999999999999"}, {Free("c:\\", MAX64)}, 250, {"c:\\"}, NoBox},
    {"HeldFreeSpaceMeetsLargestExactCount", {"18446744073709"}, {Free("c:\\", MAX64)}, 0, {"c:\\"}, NoBox},
    // Two requests.
    {"SecondNumberWithoutDir", {"5", "d:\\", "7"}, {}, 99, {}, UsageBox},
    {"SecondNotANumber", {"5", "d:\\", "x", "e:\\"}, {}, 99, {}, UsageBox},
    {"BadSecondDirQueriesNothing", {"5", "d:\\", "7", "a:\\"}, {}, 99, {}, UsageBox},
    {"BadFirstDirBeforeSecond", {"5", "d:x", "7", "a:\\"}, {}, 99, {}, ErrorBox, ABSOLUTE_PATH_TEXT},
    {"SecondNotAbsolute", {"5", "d:\\", "7", "e:x"}, {}, 99, {}, ErrorBox, ABSOLUTE_PATH_TEXT},
    {"SecondDirCompleted", {"5", "d:\\", "7", "e:"}, {Free("d:\\", 5000000), Free("e:\\", 7000000)}, 0,
     {"d:\\", "e:\\"}, NoBox},
    {"BothPass", {"5", "d:\\", "7", "e:\\"}, {Free("d:\\", 5000000), Free("e:\\", 7000000)}, 0,
     {"d:\\", "e:\\"}, NoBox},
    {"SecondShort", {"5", "d:\\", "7", "e:\\"}, {Free("d:\\", 5000000), Free("e:\\", 6999999)}, 250,
     {"d:\\", "e:\\"}, NoBox},
    {"FirstShortSkipsSecond", {"5", "d:\\", "7", "e:\\"}, {Free("d:\\", 4999999)}, 250, {"d:\\"}, NoBox},
    {"FifthArgumentDropped", {"5", "d:\\", "7", "e:\\", "9"}, {Free("d:\\", 5000000), Free("e:\\", 7000000)}, 0,
     {"d:\\", "e:\\"}, NoBox},
    // Two requests on one drive: each directory, in order, must hold the sum.
    {"SameDriveMerged", {"5", "d:\\x", "7", "D:\\y"}, {Free("d:\\x", 12000000), Free("D:\\y", 12000000)}, 0,
     {"d:\\x", "D:\\y"}, NoBox},
    {"SameDriveMergedFirstShort", {"5", "d:\\x", "7", "D:\\y"}, {Free("d:\\x", 11999999)}, 250, {"d:\\x"},
     NoBox},
    // A folder mount of a smaller volume under the same letter.
    {"SameDriveSecondIsSmallerMount", {"1", "z:\\", "2", "z:\\mnt\\tiny"},
     {Free("z:\\", 1000000000), Free("z:\\mnt\\tiny", 2999999)}, 250, {"z:\\", "z:\\mnt\\tiny"}, NoBox},
    {"SameDriveFirstIsSmallerMount", {"2", "z:\\mnt\\tiny", "1", "z:\\"},
     {Free("z:\\mnt\\tiny", 2999999)}, 250, {"z:\\mnt\\tiny"}, NoBox},
    {"SameDriveMissingSecondDir", {"5", "z:\\", "5", "z:\\tmp\\nonexist\\x"},
     {Free("z:\\", 10000000), Fails("z:\\tmp\\nonexist\\x", ERROR_PATH_NOT_FOUND)}, 15,
     {"z:\\", "z:\\tmp\\nonexist\\x"}, NoBox},
    {"SameDriveSecondQueryFails", {"5", "d:\\x", "7", "d:\\y"}, {Free("d:\\x", 12000000), Fails("d:\\y", 21)},
     99, {"d:\\x", "d:\\y"}, ErrorBox, "Error with DDriveFree RC = 21"},
    {"SameDriveFirstQueryFails", {"5", "d:\\x", "7", "d:\\y"}, {Fails("d:\\x", 21)}, 21, {"d:\\x"}, ErrorBox,
     "Error with DDriveFree RC = 21"},
    // A sum past 2^64 - 1 megabytes is held there, which no free space meets.
    {"SameDriveSumTooLarge", {"18446744073709551615", "d:\\", "1", "d:\\y"}, {Free("d:\\", MAX64)}, 250,
     {"d:\\"}, NoBox},
    {"SameDriveSumBytesTooLarge", {"18446744073709", "d:\\", "1", "d:\\y"}, {Free("d:\\", MAX64)}, 250,
     {"d:\\"}, NoBox},
    // Where the devices decide (POSIX systems), the letters say nothing: one
    // device is one check of the sum, two devices are two checks in order, and
    // a directory that does not exist is checked on its own.
    {"SameDeviceMerged", {"5", "c:\\", "7", "d:\\tmp"},
     {Device("c:\\", 1), Device("d:\\tmp", 1), Free("c:\\", 12000000), Free("d:\\tmp", 12000000)}, 0,
     {"c:\\", "d:\\tmp"}, NoBox},
    // One device whose answers differ by directory (directory quotas).
    {"SameDeviceSecondAnswerSmaller", {"1", "c:\\big", "2", "c:\\small"},
     {Device("c:\\big", 1), Device("c:\\small", 1), Free("c:\\big", 100000000), Free("c:\\small", 2999999)},
     250, {"c:\\big", "c:\\small"}, NoBox},
    // A directory that cannot be examined is not known to be elsewhere.
    {"UnexaminedDirSummed", {"3", "c:\\a", "3", "c:\\b"},
     {Device("c:\\a", 1), Free("c:\\a", 10000000), Free("c:\\b", 5999999)}, 250, {"c:\\a", "c:\\b"}, NoBox},
    {"SameDeviceMergedShort", {"5", "c:\\", "7", "d:\\tmp"},
     {Device("c:\\", 1), Device("d:\\tmp", 1), Free("c:\\", 11999999)}, 250, {"c:\\"}, NoBox},
    {"OtherDeviceSameLetterBothPass", {"1", "c:\\", "2", "c:\\mnt\\tiny"},
     {Device("c:\\", 1), Device("c:\\mnt\\tiny", 2), Free("c:\\", 1000000), Free("c:\\mnt\\tiny", 2000000)},
     0, {"c:\\", "c:\\mnt\\tiny"}, NoBox},
    {"OtherDeviceSecondShort", {"1", "c:\\", "2", "c:\\mnt\\tiny"},
     {Device("c:\\", 1), Device("c:\\mnt\\tiny", 2), Free("c:\\", 3000000), Free("c:\\mnt\\tiny", 1999999)},
     250, {"c:\\", "c:\\mnt\\tiny"}, NoBox},
    {"OtherDeviceFirstShortSkipsSecond", {"1", "c:\\", "2", "c:\\mnt\\tiny"},
     {Device("c:\\", 1), Device("c:\\mnt\\tiny", 2), Free("c:\\", 999999)}, 250, {"c:\\"}, NoBox},
    {"OtherDeviceSecondQueryFails", {"1", "c:\\", "2", "c:\\mnt\\tiny"},
     {Device("c:\\", 1), Device("c:\\mnt\\tiny", 2), Free("c:\\", 1000000), Fails("c:\\mnt\\tiny", 21)},
     99, {"c:\\", "c:\\mnt\\tiny"}, ErrorBox, "Error with DDriveFree RC = 21"},
    {"MissingSecondDirChecked", {"0", "c:\\", "0", "c:\\gone"},
     {Device("c:\\", 1), Free("c:\\", 0), Fails("c:\\gone", ERROR_PATH_NOT_FOUND)}, 15,
     {"c:\\", "c:\\gone"}, NoBox},
    {"MissingFirstDirAnswersForItself", {"5", "c:\\gone", "7", "c:\\"},
     {Device("c:\\", 1), Fails("c:\\gone", ERROR_PATH_NOT_FOUND)}, 15, {"c:\\gone"}, NoBox},
    {"UnreadableFirstDirAnswersForItself", {"5", "c:\\locked", "7", "c:\\"},
     {Device("c:\\", 1), Fails("c:\\locked", ERROR_ACCESS_DENIED)}, 5, {"c:\\locked"}, ErrorBox,
     "Error with DDriveFree RC = 5"},
    // Failed queries.
    {"FirstQueryFails", {"5", "d:\\"}, {Fails("d:\\", 21)}, 21, {"d:\\"}, ErrorBox, "Error with DDriveFree RC = 21"},
    {"FirstQueryFailsHighCode", {"5", "d:\\"}, {Fails("d:\\", 0x80070005)}, static_cast<int>(0x80070005),
     {"d:\\"}, ErrorBox, "Error with DDriveFree RC = -2147024891"},
    {"FirstQueryFailsWithoutCode", {"5", "d:\\"}, {Fails("d:\\", 0)}, 31, {"d:\\"}, ErrorBox,
     "Error with DDriveFree RC = 31"},
    {"SecondQueryFails", {"5", "d:\\", "7", "e:\\"}, {Free("d:\\", 5000000), Fails("e:\\", 21)}, 99,
     {"d:\\", "e:\\"}, ErrorBox, "Error with DDriveFree RC = 21"},
    {"SecondPathNotFound", {"5", "d:\\", "7", "e:\\"}, {Free("d:\\", 5000000), Fails("e:\\", 3)}, 15,
     {"d:\\", "e:\\"}, NoBox},
};

// clang-format on

INSTANTIATE_TEST_SUITE_P(, CheckRunTest, ::testing::ValuesIn(CHECK_RUN_CASES),
                         [](const ::testing::TestParamInfo<CheckRunCase>& rInfo) {
                             return rInfo.param.pszName;
                         });

class StartupTest : public CFakeWin32Test {};

TEST_F(StartupTest, AddsCriticalErrorFlagsToTheErrorModeBeforeTheRun) {
    Fake().m_uErrorMode = SEM_NOGPFAULTERRORBOX;
    Fake().SetFreeBytes("c:\\", 0);
    EXPECT_EQ(RunProgram(Fake(), {"0"}), 0);
    EXPECT_EQ(
        Fake().m_uErrorMode,
        static_cast<UINT>(SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX));
    ASSERT_FALSE(Fake().m_arrCalls.empty());
    EXPECT_EQ(Fake().m_arrCalls.back(), "FreeLibrary");
    EXPECT_EQ(Fake().m_arrCalls.front().rfind("SetErrorMode", 0), 0u);
}

// A load or lookup that fails only on the second query is that query's
// failure: the error box with its code, status 99, every load released.
class SecondQueryStepTest : public CFakeWin32Test, public ::testing::WithParamInterface<bool> {};

TEST_P(SecondQueryStepTest, FailsWithTheErrorBoxAnd99) {
    bool bLookupFails = GetParam();
    Fake().SetFreeBytes("d:\\", 5000000);
    Fake().SetFreeBytes("e:\\", 7000000);
    if (bLookupFails) {
        Fake().m_bProcMissing = true;
        Fake().m_nLookupsBeforeFailure = 1;
        Fake().m_dwProcError = ERROR_PROC_NOT_FOUND;
    } else {
        Fake().m_bLoadFails = true;
        Fake().m_nLoadsBeforeFailure = 1;
        Fake().m_dwLoadError = ERROR_NOT_ENOUGH_MEMORY;
    }
    EXPECT_EQ(RunProgram(Fake(), {"5", "d:\\", "7", "e:\\"}), 99);
    EXPECT_EQ(Fake().QueriedPaths(), std::vector<std::string>{"d:\\"});
    ASSERT_EQ(Fake().m_arrBoxes.size(), 1u);
    EXPECT_EQ(Fake().m_arrBoxes[0].strText,
              bLookupFails ? "Error with DDriveFree RC = 127" : "Error with DDriveFree RC = 8");
}

INSTANTIATE_TEST_SUITE_P(, SecondQueryStepTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& rInfo) {
                             return rInfo.param ? "Lookup" : "Load";
                         });

struct CountCase {
    const char* pszText;
    bool bNumber;
    uint64_t nValue;
};

TEST(ReadMegabyteCountTest, ReadsLikeUnsignedFormattedInputButSaturates) {
    const CountCase arrCases[] = {
        {"0", true, 0},
        {"500", true, 500},
        {" \t\n\v\f\r42", true, 42},
        {"+7", true, 7},
        {"-1", true, MAX64},
        {"-0", true, 0},
        {"12abc", true, 12},
        {"007", true, 7},
        {"18446744073709551615", true, MAX64},
        {"18446744073709551616", true, MAX64},
        {"-18446744073709551616", true, MAX64},
        {"-18446744073709551615", true, 1},
        {"99999999999999999999999999", true, MAX64},
        {"", false, 0},
        {" ", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"+-5", false, 0},
        {"x5", false, 0},
        {"\xA0"
         "5",
         false, 0},
    };
    for (const CountCase& c : arrCases) {
        uint64_t nValue = 12345;
        EXPECT_EQ(ReadMegabyteCount(c.pszText, nValue), c.bNumber) << '"' << c.pszText << '"';
        if (c.bNumber) {
            EXPECT_EQ(nValue, c.nValue) << '"' << c.pszText << '"';
        }
    }
}

TEST(RequiredBytesTest, MegabytesOfAMillionBytesOnlyWhileTheyFit) {
    const struct {
        uint64_t nMegabytes;
        bool bFits;
        uint64_t nBytes;
    } arrCases[] = {
        {0, true, 0},
        {500, true, 500000000},
        {MAX_EXACT_MB, true, MAX_EXACT_MB * 1000000},
        {MAX_EXACT_MB + 1, false, 0},
        {MAX64, false, 0},
    };
    for (const auto& c : arrCases) {
        uint64_t nBytes = 0;
        EXPECT_EQ(RequiredBytes(c.nMegabytes, nBytes), c.bFits) << c.nMegabytes;
        if (c.bFits) {
            EXPECT_EQ(nBytes, c.nBytes) << c.nMegabytes;
        }
    }
}

// Free space held at 2^64 - 1 by either call meets every requirement that
// fits in 64 bits and none that does not.
class HeldFreeSpaceTest : public CFakeWin32Test, public ::testing::WithParamInterface<bool> {};

TEST_P(HeldFreeSpaceTest, MeetsOnlyRequirementsThatFit) {
    bool bOlderCall = GetParam();
    if (bOlderCall) {
        Fake().SetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950);
        Fake().m_mapDisks["c:\\"] = FakeOldDiskAnswer{true,        ERROR_SUCCESS, 0xFFFFFFFFu,
                                                      0xFFFFFFFFu, 0xFFFFFFFFu,   0xFFFFFFFFu};
    } else {
        Fake().SetFreeBytes("c:\\", MAX64);
    }
    EXPECT_EQ(RunProgram(Fake(), {"18446744073709"}), 0);
    EXPECT_EQ(RunProgram(Fake(), {"18446744073710"}), 250);
    EXPECT_EQ(RunProgram(Fake(), {"18446744073709", "c:\\", "1", "c:\\"}), 250);
    // One query a run: the merged run stops at its first, short answer.
    EXPECT_EQ(Fake().QueriedPaths().size(), 3u);
    EXPECT_TRUE(Fake().m_arrBoxes.empty());
}

INSTANTIATE_TEST_SUITE_P(, HeldFreeSpaceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& rInfo) {
                             return rInfo.param ? "OlderCall" : "NewerCall";
                         });

}  // namespace
