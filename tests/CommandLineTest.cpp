// Command-line splitting, the framework's feeding of arguments, and their
// collection into the check run's six fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SpaceCheckCommandLineInfo.h"
#include "framework/CommandLineSplit.h"
#include "framework/WinApp.h"
#include "system/Platform.h"

namespace {

// Treats each byte as a whole character, as in a single-byte code page, so a quote, blank or
// backslash always counts as syntax.
int NoLeadBytes(unsigned char) { return 0; }

// Lead bytes of a Shift JIS style double-byte code page.
int ShiftJisLeadByte(unsigned char ch) {
    // The gap between the two ranges matters: 0xA0 to 0xDF are characters of one byte, so the byte
    // after them is still read as syntax.
    return (ch >= 0x81 && ch <= 0x9F) || (ch >= 0xE0 && ch <= 0xFC);
}

// Copies the split arguments into strings so that a case can compare them with ==. On the way it
// checks the two views of the result against each other: GetAt(i) and entry i of GetVector() must
// hold the same text.
std::vector<std::string> Split(const char* pszLine, PFN_IS_LEAD_BYTE pfnIsLeadByte = NoLeadBytes) {
    CCommandLineArgs args;
    AfxSplitCommandLine(pszLine, pfnIsLeadByte, args);
    std::vector<std::string> arrArgs;
    for (int i = 0; i < args.GetCount(); i++) arrArgs.emplace_back(args.GetAt(i));
    const char* const* ppszArgv = args.GetVector();
    for (int i = 0; i < args.GetCount(); i++) EXPECT_STREQ(ppszArgv[i], args.GetAt(i)) << i;
    // The vector holds one entry more than the count, a null, as a C program's argv does.
    EXPECT_EQ(ppszArgv[args.GetCount()], nullptr);
    return arrArgs;
}

struct SplitCase {
    const char* pszLine;
    std::vector<std::string> arrArgs;
};

TEST(SplitCommandLineTest, WindowsStartupRules) {
    // Each backslash is doubled again by the C++ literal. The case with three backslashes and a
    // quote gives one backslash and a literal quote; with two, it gives one backslash and the
    // quote opens a stretch. A doubled quote inside a stretch gives one quote and closes the
    // stretch, so the blank after it separates arguments. An empty line still yields one argument,
    // the empty program name.
    const SplitCase arrCases[] = {
        {"", {""}},
        {"rg.exe", {"rg.exe"}},
        {"rg.exe 500 d:\\data", {"rg.exe", "500", "d:\\data"}},
        {"rg.exe \t 500\t\td:\\ \t", {"rg.exe", "500", "d:\\"}},
        // The program's name: quoted, to the next quote; otherwise to a blank.
        {"\"C:\\Program Files\\rg.exe\" 5", {"C:\\Program Files\\rg.exe", "5"}},
        {"\"my rg\"5 6", {"my rg", "5", "6"}},
        {"\"unclosed name", {"unclosed name"}},
        {"my\"rg 5", {"my\"rg", "5"}},
        // Quoted stretches.
        {"rg \"d:\\my data\" 5", {"rg", "d:\\my data", "5"}},
        {"rg a\"b c\"d", {"rg", "ab cd"}},
        {"rg \"\"", {"rg", ""}},
        {"rg 5 \"\" d:\\", {"rg", "5", "", "d:\\"}},
        {"rg \" \"", {"rg", " "}},
        {"rg \"-5\"", {"rg", "-5"}},
        {"rg \"a\"\"b\"", {"rg", "a\"b"}},
        {"rg \"a\"\" b\"", {"rg", "a\"", "b"}},
        {"rg \"open to the end", {"rg", "open to the end"}},
        // Backslashes.
        {"rg d:\\\\x\\", {"rg", "d:\\\\x\\"}},
        {"rg a\\\"b", {"rg", "a\"b"}},
        {"rg a\\\\\"b c\"", {"rg", "a\\b c"}},
        {"rg a\\\\\\\"b", {"rg", "a\\\"b"}},
        // A backslash before the closing quote makes it literal and keeps the
        // stretch open; two give one backslash and close it.
        {"rg 5 \"d:\\data\\\" 7 e:\\", {"rg", "5", "d:\\data\" 7 e:\\"}},
        {"rg 5 \"d:\\data\\\\\" 7 e:\\", {"rg", "5", "d:\\data\\", "7", "e:\\"}},
    };
    for (const SplitCase& c : arrCases) EXPECT_EQ(Split(c.pszLine), c.arrArgs) << c.pszLine;
}

// With 0x81 as a lead byte, the quote after it is its trail byte, so the blank still splits and 5
// is an argument of its own. Read byte by byte, that quote opens a stretch which takes in the
// blank and the 5.
TEST(SplitCommandLineTest, TrailBytesOfDoubleByteCharactersAreNeverSyntax) {
    const SplitCase arrCases[] = {
        // A trail byte 0x5C looks like a backslash, 0x22 like a quote, 0x20
        // like a blank.
        {"rg \"d:\\\x81\\\" 5", {"rg", "d:\\\x81\\", "5"}},
        {"rg \x81\" 5", {"rg", "\x81\"", "5"}},
        {"rg \x81 5", {"rg", "\x81 5"}},
        {"\"\x81\"rg\" 5", {"\x81\"rg", "5"}},
        {"\x81 rg 5", {"\x81 rg", "5"}},
        // A lead byte at the very end stands alone.
        {"rg 5 \x81", {"rg", "5", "\x81"}},
    };
    for (const SplitCase& c : arrCases)
        EXPECT_EQ(Split(c.pszLine, ShiftJisLeadByte), c.arrArgs) << c.pszLine;
    // Without a double-byte code page the same bytes are syntax.
    EXPECT_EQ(Split("rg \x81\" 5", NoLeadBytes), (std::vector<std::string>{"rg", "\x81 5"}));
}

struct ParamCall {
    std::string strText;
    int bFlag;
    int bLast;
    // EXPECT_EQ on two vectors of calls needs this to compare their elements.
    bool operator==(const ParamCall& o) const {
        return strText == o.strText && bFlag == o.bFlag && bLast == o.bLast;
    }
};

// Stores the calls in order and does not pass them to the base class, so a test sees exactly what
// ParseCommandLine feeds.
class CRecordingCommandLineInfo : public CCommandLineInfo {
public:
    void ParseParam(const char* pszParam, int bFlag, int bLast) override {
        m_arrCalls.push_back(ParamCall{pszParam, bFlag, bLast});
    }
    std::vector<ParamCall> m_arrCalls;
};

// Entry 0 of arrArgv stands for the program's name and is not reported. The vector is a parameter,
// so the pointers given to SetArguments stay valid until parsing is done.
std::vector<ParamCall> Feed(std::vector<const char*> arrArgv) {
    CWinApp app;
    app.SetArguments(static_cast<int>(arrArgv.size()), arrArgv.data());
    CRecordingCommandLineInfo info;
    app.ParseCommandLine(info);
    return info.m_arrCalls;
}

// '/' is a switch character on Windows only; elsewhere it begins a path.
const bool SLASH_IS_SWITCH = PlatformIsSwitchCharacter('/');

// One switch character is removed, so "--d" arrives as "-d" and "-" as a switch with empty text.
// An empty argument is fed too, as a positional one, and "e/" is no switch because only the first
// character decides.
TEST(ParseCommandLineTest, FeedsEveryArgumentWithSwitchAndLastFlags) {
    ParamCall slash = SLASH_IS_SWITCH ? ParamCall{"c", 1, 0} : ParamCall{"/c", 0, 0};
    EXPECT_EQ(
        Feed({"rg", "a", "-b", "/c", "--d", "-", "", "e/"}),
        (std::vector<ParamCall>{
            {"a", 0, 0}, {"b", 1, 0}, slash, {"-d", 1, 0}, {"", 1, 0}, {"", 0, 0}, {"e/", 0, 1}}));
    EXPECT_TRUE(Feed({"rg"}).empty());
}

TEST(ParseCommandLineTest, SwitchCharactersAreThePlatforms) {
    EXPECT_TRUE(PlatformIsSwitchCharacter('-'));
    for (char ch : {'\0', 'a', '\\', ':', '5', ' '})
        EXPECT_FALSE(PlatformIsSwitchCharacter(ch)) << ch;
}

struct CollectCase {
    std::vector<const char*> arrArgs;
    std::vector<std::string> arrFields;  // the four positional fields, then the two switches
    bool bParameterDropped = false;      // a non-empty positional argument found no field
};

// Empty arguments take no field and never count as dropped: after four filled fields, "" leaves
// the flag false, while "5" sets it. A third switch is lost without setting the flag, and a lone
// "-" leaves both switch fields empty.
TEST(SpaceCheckCommandLineInfoTest, CollectsPositionalArgumentsAndSwitchesSeparately) {
    const CollectCase arrCases[] = {
        {{}, {"", "", "", "", "", ""}},
        {{"100"}, {"100", "", "", "", "", ""}},
        {{"100", "d:\\data"}, {"100", "d:\\data", "", "", "", ""}},
        {{"100", "", "d:\\x"}, {"100", "d:\\x", "", "", "", ""}},
        {{"", "100"}, {"100", "", "", "", "", ""}},
        {{"100", "d:\\data", "200", "e:\\data", "300"},
         {"100", "d:\\data", "200", "e:\\data", "", ""},
         true},
        {{"1", "2", "3", "4", ""}, {"1", "2", "3", "4", "", ""}},
        {{"1", "2", "3", "4", "", "5", "6"}, {"1", "2", "3", "4", "", ""}, true},
        {{"-5"}, {"", "", "", "", "5", ""}},
        {{"-a", "-b", "-c"}, {"", "", "", "", "a", "b"}},
        {{"-", "100"}, {"100", "", "", "", "", ""}},
        {{"--x"}, {"", "", "", "", "-x", ""}},
        {{" "}, {" ", "", "", "", "", ""}},
        {{"1", "-s", "2", "-t", "3"}, {"1", "2", "3", "", "s", "t"}},
        // The framework's own switch words mean nothing here.
        {{"-p", "file.txt"}, {"file.txt", "", "", "", "p", ""}},
    };
    // The expected fields depend on the platform, so this case is chosen at run time and appended
    // to a copy of the table.
    const CollectCase caseSlash = SLASH_IS_SWITCH
                                      ? CollectCase{{"/x", "100"}, {"100", "", "", "", "x", ""}}
                                      : CollectCase{{"/x", "100"}, {"/x", "100", "", "", "", ""}};
    std::vector<CollectCase> vecCases(std::begin(arrCases), std::end(arrCases));
    vecCases.push_back(caseSlash);
    for (const CollectCase& c : vecCases) {
        std::vector<const char*> arrArgv{"rg"};
        arrArgv.insert(arrArgv.end(), c.arrArgs.begin(), c.arrArgs.end());
        CWinApp app;
        app.SetArguments(static_cast<int>(arrArgv.size()), arrArgv.data());
        CSpaceCheckCommandLineInfo info;
        app.ParseCommandLine(info);

        std::vector<std::string> arrFields;
        // The order here must match that of CollectCase::arrFields, since the two lists are
        // compared position by position.
        for (const CString* pField :
             {&info.m_strFreeSpace1, &info.m_strTargetDir1, &info.m_strFreeSpace2,
              &info.m_strTargetDir2, &info.m_strSwitch1, &info.m_strSwitch2}) {
            arrFields.emplace_back(pField->GetString());
        }
        EXPECT_EQ(arrFields, c.arrFields) << "with " << c.arrArgs.size() << " arguments, first "
                                          << (c.arrArgs.empty() ? "none" : c.arrArgs[0]);
        EXPECT_EQ(info.m_bParameterDropped, c.bParameterDropped)
            << "with " << c.arrArgs.size() << " arguments";
        // The base class's own fields must keep their defaults, even for "-p" with a file name,
        // which land in the first switch and the first positional field.
        EXPECT_TRUE(info.m_strFileName.IsEmpty());
        EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileNew);
    }
}

}  // namespace
