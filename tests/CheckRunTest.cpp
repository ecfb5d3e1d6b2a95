// The check run end to end over the fake system: arguments, free-space
// answers and the answer to "one volume?" in; exit status, message boxes and
// the directories asked out.
#include <gtest/gtest-spi.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/SpaceCheckApp.h"
#include "system/Platform.h"
#include "tests/FakeSystem.h"
#include "tests/MessageTexts.h"
#include "tests/RunProgram.h"

namespace {

const uint64_t MAX64 = UINT64_MAX;
// The largest megabyte count whose bytes fit in 64 bits.
const uint64_t MAX_EXACT_MB = MAX64 / 1000000;

// The box a run shows: none, the usage box, the not-absolute box, or a failed
// query's box with the code of the case's dwBoxCode.
enum NBox { NoBox, UsageBox, NotAbsoluteBox, QueryBox };

// The answer to "one volume?": not to be asked (a run with one request, or
// one that ends before), one volume, or two.
enum NVolumes { Unasked, OneVolume, TwoVolumes };

struct DriveScript {
    std::string strDir;
    bool bOk;
    uint64_t nFreeBytesOrError;
    const char* pszReason;  // a failure's reason, if the system gives one
};

struct CheckRunCase {
    const char* pszName;
    std::vector<std::string> arrArgs;
    NVolumes nVolumes;
    std::vector<DriveScript> arrDrives;
    int nStatus;
    std::vector<std::string> arrAsked;
    NBox nBox;
    DWORD dwBoxCode;  // for QueryBox
};

// Named by pszName in test names; printed as its arguments.
void PrintTo(const CheckRunCase& c, std::ostream* pOut) {
    *pOut << "roomgauge";
    for (const std::string& strArg : c.arrArgs) *pOut << " [" << strArg << "]";
}

DriveScript Free(const std::string& strDir, uint64_t nBytes) {
    return DriveScript{strDir, true, nBytes, nullptr};
}
DriveScript Fails(const std::string& strDir, DWORD dwError, const char* pszReason = nullptr) {
    return DriveScript{strDir, false, dwError, pszReason};
}

class CheckRunTest : public ::testing::TestWithParam<CheckRunCase> {};

TEST_P(CheckRunTest, ExitStatusBoxesAndDirectoriesAsked) {
    const CheckRunCase& c = GetParam();
    CFakeSystem fake;
    if (c.nVolumes != Unasked) fake.SetSameVolume(c.nVolumes == OneVolume);
    for (const DriveScript& drive : c.arrDrives) {
        if (drive.bOk) {
            fake.SetFreeBytes(drive.strDir, drive.nFreeBytesOrError);
        } else {
            fake.SetQueryError(drive.strDir, static_cast<DWORD>(drive.nFreeBytesOrError),
                               drive.pszReason);
        }
    }

    EXPECT_EQ(RunProgram(fake, c.arrArgs), c.nStatus);
    EXPECT_EQ(fake.DirsAsked(), c.arrAsked);

    std::vector<FakeCall> arrBoxes = fake.Boxes();
    if (c.nBox == NoBox) {
        EXPECT_TRUE(arrBoxes.empty());
        return;
    }
    ASSERT_EQ(arrBoxes.size(), 1u);
    const FakeCall& box = arrBoxes[0];
    if (c.nBox == UsageBox) {
        EXPECT_EQ(box.strCaption, USAGE_CAPTION);
        EXPECT_EQ(box.strText, USAGE_TEXT);
    } else if (c.nBox == NotAbsoluteBox) {
        EXPECT_EQ(box.strCaption, ERROR_CAPTION);
        EXPECT_EQ(box.strText, NOT_ABSOLUTE_TEXT);
    } else {
        // The failed query's box, with the reason of the drive that failed.
        const DriveScript& failed = c.arrDrives.back();
        EXPECT_EQ(box.strCaption, ERROR_CAPTION);
        EXPECT_EQ(box.strText, QueryFailedText(static_cast<int>(c.dwBoxCode), failed.strDir.c_str(),
                                               failed.pszReason));
    }
}

// clang-format off
const CheckRunCase CHECK_RUN_CASES[] = {
    // One request, and its target directory.
    {"NoArguments", {}, Unasked, {}, 99, {}, UsageBox},
    {"DefaultsToDriveC", {"5"}, Unasked, {Free("c:\\", 5000000)}, 0, {"c:\\"}, NoBox},
    {"OneByteShort", {"5"}, Unasked, {Free("c:\\", 4999999)}, 250, {"c:\\"}, NoBox},
    {"DirectoryPassedWhole", {"5", "D:\\data"}, Unasked, {Free("D:\\data", 5000000)}, 0, {"D:\\data"}, NoBox},
    {"RelativeToDrive", {"5", "d:data"}, Unasked, {}, 99, {}, NotAbsoluteBox},
    {"ForwardSlash", {"5", "d:/"}, Unasked, {}, 99, {}, NotAbsoluteBox},
    {"AbsoluteTestBeforeLetterTest", {"5", "a:x"}, Unasked, {}, 99, {}, NotAbsoluteBox},
    {"DriveA", {"5", "a:\\"}, Unasked, {}, 99, {}, UsageBox},
    {"DriveBUpper", {"5", "B:\\"}, Unasked, {}, 99, {}, UsageBox},
    {"DriveZ", {"5", "Z:\\"}, Unasked, {Free("Z:\\", 5000000)}, 0, {"Z:\\"}, NoBox},
    {"DriveZLower", {"0", "z:\\"}, Unasked, {Free("z:\\", 0)}, 0, {"z:\\"}, NoBox},
    // Switches and empty arguments.
    {"DashSwitch", {"5", "-x"}, Unasked, {}, 99, {}, UsageBox},
    {"NegativeNumberIsSwitch", {"-5"}, Unasked, {}, 99, {}, UsageBox},
    {"EmptyArgumentTakesNoField", {"5", "", "d:\\"}, Unasked, {Free("d:\\", 5000000)}, 0, {"d:\\"}, NoBox},
    // Reading the megabyte count.
    {"TrailingTextIgnored", {"5MB"}, Unasked, {Free("c:\\", 4999999)}, 250, {"c:\\"}, NoBox},
    {"PlusSign", {"+5"}, Unasked, {Free("c:\\", 4999999)}, 250, {"c:\\"}, NoBox},
    // An amount that may mean more than its digits is refused, never read
    // as less (more such texts: AmountsThatMeanMoreThanTheyReadAreRefused).
    {"FractionRefused", {"2.9"}, Unasked, {}, 99, {}, UsageBox},
    {"HexRefused", {"0x10"}, Unasked, {}, 99, {}, UsageBox},
    {"GigabytesRefused", {"2GB", "d:\\"}, Unasked, {}, 99, {}, UsageBox},
    {"SecondAmountInGigabytesRefused", {"5", "d:\\", "2 GB", "e:\\"}, Unasked, {}, 99, {}, UsageBox},
    {"NotANumber", {"x"}, Unasked, {}, 99, {}, UsageBox},
    {"ZeroPasses", {"0"}, Unasked, {Free("c:\\", 0)}, 0, {"c:\\"}, NoBox},
    {"ZeroPathNotFound", {"0", "q:\\gone"}, Unasked, {Fails("q:\\gone", ERROR_PATH_NOT_FOUND)}, 15, {"q:\\gone"}, NoBox},
    {"LargestExactCount", {"18446744073709"}, Unasked, {Free("c:\\", MAX_EXACT_MB * 1000000)}, 0, {"c:\\"}, NoBox},
    {"LargestExactCountShort", {"18446744073709"}, Unasked, {Free("c:\\", MAX_EXACT_MB * 1000000 - 1)}, 250, {"c:\\"}, NoBox},
    // Past the largest exact count the bytes required do not fit in 64 bits:
    // never met, not even by free space held at 2^64 - 1, and never wrapped
    // to a small number.
    {"ByteProductTooLarge", {"18446744073710"}, Unasked, {Free("c:\\", MAX64 - 1)}, 250, {"c:\\"}, NoBox},
    {"ByteProductTooLargeForHeldFreeSpace", {"18446744073710"}, Unasked, {Free("c:\\", MAX64)}, 250, {"c:\\"}, NoBox},
    {"LargestCountTooLarge", {"18446744073709551615"}, Unasked, {Free("c:\\", MAX64)}, 250, {"c:\\"}, NoBox},
    {"NegatedCountTooLarge", {" -1"}, Unasked, {Free("c:\\", MAX64)}, 250, {"c:\\"}, NoBox},
    {"OverlongCountTooLarge", {"99999999999999999999999"}, Unasked, {Free("c:\\", MAX64)}, 250, {"c:\\"}, NoBox},
    // Free space held at 2^64 - 1 meets every requirement that fits in 64
    // bits and none that does not (the rows above and SameDriveSumBytesTooLarge).
    {"HeldFreeSpaceMeetsLargestExactCount", {"18446744073709"}, Unasked, {Free("c:\\", MAX64)}, 0, {"c:\\"}, NoBox},
    // Two requests.
    {"SecondNumberWithoutDir", {"5", "d:\\", "7"}, Unasked, {}, 99, {}, UsageBox},
    {"SecondNotANumber", {"5", "d:\\", "x", "e:\\"}, Unasked, {}, 99, {}, UsageBox},
    {"BadSecondDirQueriesNothing", {"5", "d:\\", "7", "a:\\"}, Unasked, {}, 99, {}, UsageBox},
    {"BadFirstDirBeforeSecond", {"5", "d:x", "7", "a:\\"}, Unasked, {}, 99, {}, NotAbsoluteBox},
    {"SecondNotAbsolute", {"5", "d:\\", "7", "e:x"}, Unasked, {}, 99, {}, NotAbsoluteBox},
    {"BothPass", {"5", "d:\\", "7", "e:\\"}, TwoVolumes, {Free("d:\\", 5000000), Free("e:\\", 7000000)}, 0,
     {"d:\\", "e:\\"}, NoBox},
    {"SecondShort", {"5", "d:\\", "7", "e:\\"}, TwoVolumes, {Free("d:\\", 5000000), Free("e:\\", 6999999)}, 250,
     {"d:\\", "e:\\"}, NoBox},
    // A fifth argument would be a request never checked: refused, before
    // anything is asked. An empty one takes no field, as anywhere.
    {"FifthArgumentRefused", {"5", "d:\\", "7", "e:\\", "9"}, Unasked, {}, 99, {}, UsageBox},
    {"SixthArgumentRefused", {"1", "d:\\", "1", "e:\\", "200", "f:\\"}, Unasked, {}, 99, {}, UsageBox},
    {"FifthArgumentBeforeABadDirectory", {"5", "d:x", "7", "e:\\", "9"}, Unasked, {}, 99, {}, UsageBox},
    {"EmptyFifthArgumentTakesNoField", {"5", "d:\\", "7", "e:\\", ""}, TwoVolumes,
     {Free("d:\\", 5000000), Free("e:\\", 7000000)}, 0, {"d:\\", "e:\\"}, NoBox},
    {"FirstShortSkipsSecond", {"5", "d:\\", "7", "e:\\"}, TwoVolumes, {Free("d:\\", 4999999)}, 250, {"d:\\"}, NoBox},
    // Two requests on one volume: each directory, in order, must hold the sum.
    {"SameDriveMerged", {"5", "d:\\x", "7", "D:\\y"}, OneVolume, {Free("d:\\x", 12000000), Free("D:\\y", 12000000)}, 0,
     {"d:\\x", "D:\\y"}, NoBox},
    {"SameDriveMergedFirstShort", {"5", "d:\\x", "7", "D:\\y"}, OneVolume, {Free("d:\\x", 11999999)}, 250, {"d:\\x"},
     NoBox},
    // A folder mount of a smaller volume under the same letter.
    {"SameDriveSecondIsSmallerMount", {"1", "z:\\", "2", "z:\\mnt\\tiny"}, OneVolume,
     {Free("z:\\", 1000000000), Free("z:\\mnt\\tiny", 2999999)}, 250, {"z:\\", "z:\\mnt\\tiny"}, NoBox},
    {"SameDriveFirstIsSmallerMount", {"2", "z:\\mnt\\tiny", "1", "z:\\"}, OneVolume,
     {Free("z:\\mnt\\tiny", 2999999)}, 250, {"z:\\mnt\\tiny"}, NoBox},
    {"SameDriveMissingSecondDir", {"5", "z:\\", "5", "z:\\tmp\\nonexist\\x"}, OneVolume,
     {Free("z:\\", 10000000), Fails("z:\\tmp\\nonexist\\x", ERROR_PATH_NOT_FOUND)}, 15,
     {"z:\\", "z:\\tmp\\nonexist\\x"}, NoBox},
    {"SameDriveSecondQueryFails", {"5", "d:\\x", "7", "d:\\y"}, OneVolume, {Free("d:\\x", 12000000), Fails("d:\\y", 21)},
     99, {"d:\\x", "d:\\y"}, QueryBox, 21},
    {"SameDriveFirstQueryFails", {"5", "d:\\x", "7", "d:\\y"}, OneVolume, {Fails("d:\\x", 21)}, 21, {"d:\\x"}, QueryBox, 21},
    // A sum past 2^64 - 1 megabytes is held there, which no free space meets.
    {"SameDriveSumTooLarge", {"18446744073709551615", "d:\\", "1", "d:\\y"}, OneVolume, {Free("d:\\", MAX64)}, 250,
     {"d:\\"}, NoBox},
    {"SameDriveSumBytesTooLarge", {"18446744073709", "d:\\", "1", "d:\\y"}, OneVolume, {Free("d:\\", MAX64)}, 250,
     {"d:\\"}, NoBox},
    // The system's answer decides, not the letters: one volume under two
    // letters is one check of the sum, two volumes under one letter are two.
    {"OneVolumeUnderTwoLetters", {"5", "c:\\", "7", "d:\\tmp"}, OneVolume,
     {Free("c:\\", 12000000), Free("d:\\tmp", 11999999)}, 250, {"c:\\", "d:\\tmp"}, NoBox},
    {"TwoVolumesUnderOneLetter", {"1", "c:\\", "2", "c:\\mnt\\tiny"}, TwoVolumes,
     {Free("c:\\", 1000000), Free("c:\\mnt\\tiny", 2000000)}, 0, {"c:\\", "c:\\mnt\\tiny"}, NoBox},
    // Failed queries.
    {"FirstQueryFails", {"5", "d:\\"}, Unasked, {Fails("d:\\", 21)}, 21, {"d:\\"}, QueryBox, 21},
    {"FirstQueryFailsHighCode", {"5", "d:\\"}, Unasked, {Fails("d:\\", 0x80070005)}, static_cast<int>(0x80070005),
     {"d:\\"}, QueryBox, 0x80070005},
    {"SecondQueryFails", {"5", "d:\\", "7", "e:\\"}, TwoVolumes, {Free("d:\\", 5000000), Fails("e:\\", 21)}, 99,
     {"d:\\", "e:\\"}, QueryBox, 21},
    // A reason the system gives is a line of its own after the code, naming
    // the directory as it was passed; a path not found stays silent.
    {"FirstQueryFailsWithReason", {"5", "d:\\x"}, Unasked, {Fails("d:\\x", 5, "Permission denied")}, 5,
     {"d:\\x"}, QueryBox, 5},
    {"SecondQueryFailsWithReason", {"5", "d:\\", "7", "e:\\x"}, TwoVolumes,
     {Free("d:\\", 5000000), Fails("e:\\x", 161, "Too many levels of symbolic links")}, 99, {"d:\\", "e:\\x"},
     QueryBox, 161},
    {"PathNotFoundSilentWhateverTheReason", {"5", "d:\\x"}, Unasked,
     {Fails("d:\\x", ERROR_PATH_NOT_FOUND, "No such file or directory")}, 15, {"d:\\x"}, NoBox},
    {"SecondPathNotFound", {"5", "d:\\", "7", "e:\\"}, TwoVolumes, {Free("d:\\", 5000000), Fails("e:\\", 3)}, 15,
     {"d:\\", "e:\\"}, NoBox},
};

// The platforms' conventions. An argument that begins with '/' is a switch on
// Windows; on POSIX systems it is an absolute path, taken byte for byte (a
// backslash is part of a name). A drive letter alone names its root on
// Windows; on POSIX systems it is a relative name, as any text that is neither
// an absolute path nor "<letter>:\\...", and refused as not absolute.
const CheckRunCase WINDOWS_CASES[] = {
    {"LetterCompleted", {"5", "d"}, Unasked, {Free("d:\\", 5000000)}, 0, {"d:\\"}, NoBox},
    {"LetterColonCompleted", {"5", "d:"}, Unasked, {Free("d:\\", 5000000)}, 0, {"d:\\"}, NoBox},
    {"NoColon", {"5", "dx"}, Unasked, {}, 99, {}, UsageBox},
    {"DigitAsDrive", {"5", "1"}, Unasked, {}, 99, {}, UsageBox},
    {"SecondDirCompleted", {"5", "d:\\", "7", "e:"}, TwoVolumes, {Free("d:\\", 5000000), Free("e:\\", 7000000)}, 0,
     {"d:\\", "e:\\"}, NoBox},
    {"SlashSwitch", {"5", "/x"}, Unasked, {}, 99, {}, UsageBox},
    {"LoneSlashIsNothing", {"5", "/"}, Unasked, {Free("c:\\", 5000000)}, 0, {"c:\\"}, NoBox},
    {"LoneSlashAsAmount", {"/"}, Unasked, {}, 99, {}, UsageBox},
};
const CheckRunCase POSIX_CASES[] = {
    {"LetterIsARelativeName", {"5", "d"}, Unasked, {}, 99, {}, NotAbsoluteBox},
    {"LetterColonIsARelativeName", {"5", "d:"}, Unasked, {}, 99, {}, NotAbsoluteBox},
    {"NoColonIsARelativeName", {"5", "dx"}, Unasked, {}, 99, {}, NotAbsoluteBox},
    {"DigitIsARelativeName", {"5", "1"}, Unasked, {}, 99, {}, NotAbsoluteBox},
    {"RelativeName", {"5", "tmp"}, Unasked, {}, 99, {}, NotAbsoluteBox},
    {"DotSlashName", {"5", "./tmp"}, Unasked, {}, 99, {}, NotAbsoluteBox},
    {"Dot", {"5", "."}, Unasked, {}, 99, {}, NotAbsoluteBox},
    {"UnexpandedTilde", {"5", "~"}, Unasked, {}, 99, {}, NotAbsoluteBox},
    {"SecondRelativeQueriesNothing", {"5", "/x", "7", "tmp"}, Unasked, {}, 99, {}, NotAbsoluteBox},
    {"SecondLetterColonQueriesNothing", {"5", "d:\\", "7", "e:"}, Unasked, {}, 99, {}, NotAbsoluteBox},
    {"DriveFormStillADrive", {"5", "d:\\srv"}, Unasked, {Free("d:\\srv", 5000000)}, 0, {"d:\\srv"}, NoBox},
    {"DigitDriveFormStillAUsageError", {"5", "1:\\"}, Unasked, {}, 99, {}, UsageBox},
    {"SlashPath", {"5", "/x"}, Unasked, {Free("/x", 5000000)}, 0, {"/x"}, NoBox},
    {"Root", {"5", "/"}, Unasked, {Free("/", 4999999)}, 250, {"/"}, NoBox},
    {"BackslashIsPartOfAName", {"5", "/d/a\\b"}, Unasked, {Free("/d/a\\b", 5000000)}, 0, {"/d/a\\b"}, NoBox},
    {"NewlineInAName", {"5", "/d/a\nb"}, Unasked, {Fails("/d/a\nb", 3)}, 15, {"/d/a\nb"}, NoBox},
    {"LoneSlashAsAmount", {"/"}, Unasked, {}, 99, {}, UsageBox},
    {"TwoPaths", {"5", "/x", "7", "/y"}, TwoVolumes, {Free("/x", 5000000), Free("/y", 7000000)}, 0, {"/x", "/y"}, NoBox},
    {"TwoPathsOneStore", {"5", "/x", "7", "/y"}, OneVolume, {Free("/x", 12000000), Free("/y", 11999999)}, 250,
     {"/x", "/y"}, NoBox},
    {"PathAndDriveLetter", {"5", "/x", "7", "d:\\y"}, TwoVolumes, {Free("/x", 5000000), Free("d:\\y", 7000000)}, 0,
     {"/x", "d:\\y"}, NoBox},
    {"DashStillASwitch", {"5", "/x", "-y"}, Unasked, {}, 99, {}, UsageBox},
};

// clang-format on

std::string CaseName(const ::testing::TestParamInfo<CheckRunCase>& rInfo) {
    return rInfo.param.pszName;
}

INSTANTIATE_TEST_SUITE_P(, CheckRunTest, ::testing::ValuesIn(CHECK_RUN_CASES), CaseName);
INSTANTIATE_TEST_SUITE_P(Platform, CheckRunTest,
                         PlatformIsSwitchCharacter('/') ? ::testing::ValuesIn(WINDOWS_CASES)
                                                        : ::testing::ValuesIn(POSIX_CASES),
                         CaseName);

struct CountCase {
    const char* pszText;
    bool bNumber;
    uint64_t nValue;
};

TEST(ReadMegabyteCountTest, ReadsLikeUnsignedFormattedInputButSaturatesAndRefusesMore) {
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
        // What follows the digits and says nothing more is ignored.
        {"5MB", true, 5},
        {"5M", true, 5},
        {"5 mb", true, 5},
        {"5\tMB", true, 5},
        {"5KB", true, 5},
        {"500k", true, 500},
        {"5B", true, 5},
        {"5abc", true, 5},
        {"5 ", true, 5},
        {"2.", true, 2},
        {"2.x", true, 2},
        {"1,", true, 1},
        {"0", true, 0},
        {"0b", true, 0},
        {"10x", true, 10},
        {"-1MB", true, MAX64},
        // What says the digits mean more is refused: a fraction or a group of
        // digits, an exponent, a unit above the megabyte in any case, the
        // binary megabyte, a radix after a lone zero.
        {"2.9", false, 0},
        {"2.0", false, 0},
        {"1,5", false, 0},
        {"1,000", false, 0},
        {"1.000", false, 0},
        {"1 000", false, 0},
        {"1'000", false, 0},
        {"1_000", false, 0},
        {"2 .5", false, 0},
        {"1e6", false, 0},
        {"1E+3", false, 0},
        {"2G", false, 0},
        {"2GB", false, 0},
        {"2gb", false, 0},
        {"2 GB", false, 0},
        {"2\tGiB", false, 0},
        {"1T", false, 0},
        {"1tb", false, 0},
        {"1P", false, 0},
        {"1E", false, 0},
        {"1Z", false, 0},
        {"1Y", false, 0},
        {"100MiB", false, 0},
        {"100mib", false, 0},
        {"100Mi", false, 0},
        {"100 MiB", false, 0},
        {"0x10", false, 0},
        {"0X1f", false, 0},
        {"-0x10", false, 0},
        {"0b101", false, 0},
        {"0o17", false, 0},
        {"+2GB", false, 0},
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

// The fake answers only what a test scripted: any other question fails the
// test that asked it.
TEST(FakeSystemTest, FailsOnAQuestionItWasNotScriptedFor) {
    CFakeSystem fake;
    fake.SetFreeBytes("c:\\", 1);
    uint64_t nFreeBytes = 1;
    const char* pszReason = nullptr;
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(fake.GetFreeBytes("C:\\", nFreeBytes, pszReason),
                                      static_cast<DWORD>(ERROR_GEN_FAILURE)),
                            "which no test scripted");
    EXPECT_EQ(nFreeBytes, 0u);
    EXPECT_NONFATAL_FAILURE(fake.IsSameVolume("c:\\", "d:\\"), "which no test scripted");
    EXPECT_NONFATAL_FAILURE(fake.SetQueryError("d:\\", ERROR_SUCCESS), "a failure of d:\\");
    EXPECT_EQ(fake.GetFreeBytes("c:\\", nFreeBytes, pszReason), 0u);
    EXPECT_EQ(nFreeBytes, 1u);
}

}  // namespace
