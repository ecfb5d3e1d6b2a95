// Absolute POSIX paths on the command line of the Linux build.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "posix/PosixArguments.h"

namespace {

struct SMappingCase {
    const char* pszArg;
    const char* pszExpected;  // null: not a POSIX path, the argument stays
};

const SMappingCase g_aMappingCases[] = {
    {"/", "c:\\"},
    {"/tmp", "c:\\tmp"},
    {"/var/lib", "c:\\var\\lib"},
    {"/var/lib/", "c:\\var\\lib\\"},
    {"//srv", "c:\\\\srv"},
    {"/a b/c d", "c:\\a b\\c d"},
    {"/5", "c:\\5"},
    // A backslash in a POSIX path is taken as the separator it is in the
    // drive-letter form.
    {"/x\\y", "c:\\x\\y"},
    {"", nullptr},
    {"500", nullptr},
    {"-x", nullptr},
    {"-", nullptr},
    {"tmp/x", nullptr},
    {"./x", nullptr},
    {"c:\\var", nullptr},
    {"d:/var", nullptr},
    {" /tmp", nullptr},
};

TEST(PosixArgumentsTest, EachArgumentAlone) {
    for (const SMappingCase& rCase : g_aMappingCases) {
        std::vector<char> vchOut(DriveLetterFormSize(strlen(rCase.pszArg)) + 1, '#');
        bool bMapped = ToDriveLetterForm(rCase.pszArg, vchOut.data());
        if (rCase.pszExpected == nullptr) {
            EXPECT_FALSE(bMapped) << rCase.pszArg;
            EXPECT_EQ(vchOut[0], '#') << rCase.pszArg;
        } else {
            ASSERT_TRUE(bMapped) << rCase.pszArg;
            EXPECT_STREQ(vchOut.data(), rCase.pszExpected) << rCase.pszArg;
            // The terminating zero is the last byte of the size given.
            EXPECT_EQ(vchOut[DriveLetterFormSize(strlen(rCase.pszArg)) - 1], '\0');
            EXPECT_EQ(vchOut.back(), '#') << rCase.pszArg;
        }
    }
}

TEST(PosixArgumentsTest, VectorMapsEveryPathAndKeepsTheRest) {
    const char* apszArgv[] = {
        "/usr/bin/roomgauge", "5", "/tmp", "7", "c:\\var", "-x", "/", "", nullptr};
    int nArgc = static_cast<int>(sizeof apszArgv / sizeof apszArgv[0]) - 1;
    const char* const* ppszMapped = MapPosixPaths(nArgc, apszArgv, malloc);
    ASSERT_NE(ppszMapped, apszArgv);
    // The program's name is never an argument and stays, even as a path.
    EXPECT_EQ(ppszMapped[0], apszArgv[0]);
    std::vector<std::string> vstrMapped(ppszMapped + 1, ppszMapped + nArgc);
    std::vector<std::string> vstrExpected = {"5", "c:\\tmp", "7", "c:\\var", "-x", "c:\\", ""};
    EXPECT_EQ(vstrMapped, vstrExpected);
    EXPECT_EQ(ppszMapped[nArgc], nullptr);
    // The arguments that are no paths are the caller's own texts.
    EXPECT_EQ(ppszMapped[1], apszArgv[1]);
    EXPECT_EQ(ppszMapped[5], apszArgv[5]);
    free(const_cast<const char**>(ppszMapped));
}

void* NoMemory(size_t) { return nullptr; }

TEST(PosixArgumentsTest, VectorWithoutMemoryIsNull) {
    const char* apszArgv[] = {"roomgauge", "5", "/tmp", nullptr};
    EXPECT_EQ(MapPosixPaths(3, apszArgv, NoMemory), nullptr);
}

TEST(PosixArgumentsTest, VectorWithoutPathIsTheCallersOwn) {
    const char* apszArgv[] = {"/usr/bin/roomgauge", "5", "c:\\tmp", "-/x", nullptr};
    // No block is asked for.
    EXPECT_EQ(MapPosixPaths(4, apszArgv, NoMemory), apszArgv);
    EXPECT_EQ(MapPosixPaths(1, apszArgv, NoMemory), apszArgv);
    EXPECT_EQ(MapPosixPaths(0, apszArgv, NoMemory), apszArgv);
}

}  // namespace
