// The POSIX stand-in against this machine.
#include <errno.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "sysquery/DriveFree.h"
#include "win32/Win32.h"
#include "win32/posix/PosixApi.h"

namespace {

// What df shows as Avail: the room a write by an ordinary user gets.
uint64_t FreeBytesOf(const char* pszPath) {
    struct statvfs st;
    EXPECT_EQ(statvfs(pszPath, &st), 0) << pszPath;
    // f_bavail counts units of f_frsize, not f_bsize. The cast comes before the product so that it
    // is formed in 64 bits. A read-only mount gives 0 whatever its free blocks, since no write
    // gets any room there.
    return (st.f_flag & ST_RDONLY) != 0 ? 0 : static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

// GoogleTest builds a new fixture for each test, so the load count and last error of m_api never
// carry over from one test to the next.
class PosixWin32Test : public ::testing::Test {
protected:
    PFN_GET_DISK_FREE_SPACE_EX_A LookUpFreeSpaceEx(HMODULE hKernel) {
        // A failed lookup stays null through both casts, so callers can compare the result with
        // nullptr.
        return reinterpret_cast<PFN_GET_DISK_FREE_SPACE_EX_A>(
            reinterpret_cast<void*>(m_api.GetProcAddress(hKernel, "GetDiskFreeSpaceExA")));
    }
    // Every load has been released: one more load and release leave a handle
    // that a second release refuses.
    void ExpectNoLoadLeft() {
        // With nothing left over, this load makes the count 1, the first release makes it 0 and
        // the second is refused. One forgotten load would make it 2, and the second release would
        // succeed and fail the test.
        HMODULE hKernel = m_api.LoadLibraryA("KERNEL32.DLL");
        ASSERT_NE(hKernel, nullptr);
        EXPECT_TRUE(m_api.FreeLibrary(hKernel));
        EXPECT_FALSE(m_api.FreeLibrary(hKernel)) << "a load was left unreleased";
    }

    CPosixApi m_api;
};

TEST_F(PosixWin32Test, DriveRootAgreesWithStatvfsOfRoot) {
    // Free space may move while the test runs; the answer must lie within what
    // statvfs saw just before and just after.
    for (const char* pszDrive : {"c:\\", "d:\\", "Z:\\"}) {
        // Each drive letter is held against the same root, so the letter must make no difference
        // to the answer.
        uint64_t nBefore = FreeBytesOf("/");
        uint64_t nFreeBytes = 0;
        ASSERT_EQ(DDriveFree(m_api, pszDrive, nFreeBytes), 0u) << pszDrive;
        uint64_t nAfter = FreeBytesOf("/");
        uint64_t nLow = std::min(nBefore, nAfter), nHigh = std::max(nBefore, nAfter);
        // 16 MiB on either side, because free space can also dip or rise between the two readings
        // and return before the second.
        const uint64_t nSlack = 1u << 24;
        // The subtraction is unsigned: with 10 MiB free, taking off 16 MiB would wrap to a huge
        // lower bound, so the bound becomes 0 instead.
        EXPECT_GE(nFreeBytes, nLow > nSlack ? nLow - nSlack : 0) << pszDrive;
        EXPECT_LE(nFreeBytes, nHigh + nSlack) << pszDrive;
        // Checked inside the loop, so a load that DDriveFree fails to release is caught at the
        // drive that caused it.
        ExpectNoLoadLeft();
    }
}

TEST_F(PosixWin32Test, PathsMapOntoTheOneTree) {
    struct statvfs stTmp;
    ASSERT_EQ(statvfs("/tmp", &stTmp), 0);
    HMODULE hKernel = m_api.LoadLibraryA("kernel32.dll");
    ASSERT_NE(hKernel, nullptr);
    PFN_GET_DISK_FREE_SPACE_EX_A pfn = LookUpFreeSpaceEx(hKernel);
    ASSERT_NE(pfn, nullptr);
    ULARGE_INTEGER uliAvailable, uliTotal, uliFree;
    // The drive form here and the plain POSIX path below must both reach /tmp, so both totals are
    // compared with the same statvfs record.
    ASSERT_TRUE(pfn("d:\\tmp", &uliAvailable, &uliTotal, &uliFree));
    EXPECT_EQ(uliTotal.QuadPart, static_cast<uint64_t>(stTmp.f_blocks) * stTmp.f_frsize);
    EXPECT_LE(uliAvailable.QuadPart, uliFree.QuadPart + (1u << 24));
    ASSERT_TRUE(pfn("/tmp", &uliAvailable, &uliTotal, &uliFree));
    EXPECT_EQ(uliTotal.QuadPart, static_cast<uint64_t>(stTmp.f_blocks) * stTmp.f_frsize);
    // Must come before ExpectNoLoadLeft, which would count this load as a leftover.
    EXPECT_TRUE(m_api.FreeLibrary(hKernel));
    ExpectNoLoadLeft();
}

TEST_F(PosixWin32Test, OlderCallInClustersAgreesWithTheNewer) {
    DWORD dwSectorsPerCluster = 0, dwBytesPerSector = 0, dwFreeClusters = 0, dwTotalClusters = 0;
    ASSERT_TRUE(m_api.GetDiskFreeSpaceA("c:\\", &dwSectorsPerCluster, &dwBytesPerSector,
                                        &dwFreeClusters, &dwTotalClusters));
    struct statvfs st;
    ASSERT_EQ(statvfs("/", &st), 0);
    // Only the product is fixed, not how it is split: 8 sectors of 512 bytes would do for a
    // fragment of 4096.
    EXPECT_EQ(static_cast<uint64_t>(dwSectorsPerCluster) * dwBytesPerSector, st.f_frsize);
    // The count is a 32-bit DWORD and must stop at its top: 2^32 blocks, 16 TiB at 4 KiB each,
    // read as 4294967295 and not as 0.
    EXPECT_EQ(dwTotalClusters, std::min<uint64_t>(st.f_blocks, 0xFFFFFFFFu));
}

TEST_F(PosixWin32Test, MissingPathsGivePathNotFound) {
    // Starts at 1 so that the 0 expected after the failure shows that the call itself cleared it.
    uint64_t nFreeBytes = 1;
    EXPECT_EQ(DDriveFree(m_api, "c:\\no\\such\\directory", nFreeBytes),
              static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(nFreeBytes, 0u);
    // A file used as a directory.
    EXPECT_EQ(DDriveFree(m_api, "c:\\proc\\self\\exe\\x", nFreeBytes),
              static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // mkstemp writes the chosen name over the X's, so this must be a writable array; afterwards it
    // names the file that was made.
    char szFile[] = "/tmp/roomgauge-file-XXXXXX";
    int nFd = mkstemp(szFile);
    ASSERT_GE(nFd, 0);
    close(nFd);
    std::string strFileAsDir = "c:" + std::string(szFile) + "\\";
    EXPECT_EQ(DDriveFree(m_api, strFileAsDir.c_str(), nFreeBytes),
              static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // A file as the target has no room of its own, by either call.
    std::string strFile = "c:" + std::string(szFile);
    // statvfs itself answers for a plain file, so a successful statvfs is not enough for either
    // call to report room.
    EXPECT_EQ(DDriveFree(m_api, strFile.c_str(), nFreeBytes),
              static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(nFreeBytes, 0u);
    DWORD dwSectors, dwBytes, dwFree, dwTotal;
    EXPECT_FALSE(m_api.GetDiskFreeSpaceA(strFile.c_str(), &dwSectors, &dwBytes, &dwFree, &dwTotal));
    EXPECT_EQ(m_api.GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    unlink(szFile);
    // 5000 characters pass the 4096-byte limit on a whole path; the 300 below keep the path short
    // but pass the usual 255-byte limit on one name.
    std::string strLong = "c:\\" + std::string(5000, 'x');
    EXPECT_EQ(DDriveFree(m_api, strLong.c_str(), nFreeBytes),
              static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    std::string strLongName = "c:\\tmp\\" + std::string(300, 'x');
    EXPECT_EQ(DDriveFree(m_api, strLongName.c_str(), nFreeBytes),
              static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    ExpectNoLoadLeft();
}

// Exit statuses are 8 bits wide here: a code that truncated to 0 would report
// success, and 15, 99 and 250 are the program's own answers.
TEST_F(PosixWin32Test, EveryErrnoGivesADistinctFailureCode) {
    // Covers 0 and numbers that no errno uses, so the mapping needs a fallback. Distinct means
    // apart from success and the program's own answers: ENOENT and ENOTDIR share one code.
    for (int nErrno = 0; nErrno < 4096; nErrno++) {
        DWORD dwError = Win32ErrorFromErrno(nErrno);
        EXPECT_GE(dwError, 1u) << nErrno;
        // Above 255 only the low byte would survive: 256 would arrive as 0 and 271 as 15.
        EXPECT_LE(dwError, 255u) << nErrno;
        EXPECT_NE(dwError, 15u) << nErrno;
        EXPECT_NE(dwError, 99u) << nErrno;
        EXPECT_NE(dwError, 250u) << nErrno;
    }
    EXPECT_EQ(Win32ErrorFromErrno(ENOENT), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Win32ErrorFromErrno(ENOTDIR), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Win32ErrorFromErrno(EACCES), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Win32ErrorFromErrno(EPERM), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Win32ErrorFromErrno(ENAMETOOLONG), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST_F(PosixWin32Test, SameVolumeMeansOneFileSystemWhateverTheLetters) {
    EXPECT_EQ(m_api.IsSameVolume("c:\\tmp", "D:\\tmp"), 1);
    EXPECT_EQ(m_api.IsSameVolume("c:\\", "c:\\"), 1);
    // /proc is a file system of its own wherever it is mounted.
    struct statfs stProc;
    // Where /proc is missing or a plain directory, as in a bare chroot, the two comparisons are
    // skipped.
    if (statfs("/proc", &stProc) == 0 && stProc.f_type == PROC_SUPER_MAGIC) {
        EXPECT_EQ(m_api.IsSameVolume("c:\\", "c:\\proc"), 0);
        EXPECT_EQ(m_api.IsSameVolume("c:\\proc\\self", "d:\\proc"), 1);
    }
    // A directory that cannot be examined is not known to lie elsewhere, in
    // either place, not even beside /proc.
    EXPECT_EQ(m_api.IsSameVolume("c:\\tmp", "c:\\tmp\\no\\such\\directory"), 1);
    EXPECT_EQ(m_api.IsSameVolume("c:\\no\\such\\directory", "c:\\proc"), 1);
    std::string strLong = "c:\\" + std::string(5000, 'x');
    // A path too long to examine also counts as the same volume, although the other side is /proc.
    EXPECT_EQ(m_api.IsSameVolume("c:\\proc", strLong.c_str()), 1);
}

TEST_F(PosixWin32Test, LibraryAndProcedureLookup) {
    EXPECT_EQ(m_api.LoadLibraryA("USER32.DLL"), nullptr);
    EXPECT_EQ(m_api.GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    HMODULE hKernel = m_api.LoadLibraryA("KeRnEl32.DlL");
    ASSERT_NE(hKernel, nullptr);
    EXPECT_EQ(m_api.GetProcAddress(hKernel, "GetDiskFreeSpaceExW"), nullptr);
    EXPECT_EQ(m_api.GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    // Procedure names are matched by exact case, unlike the library name above.
    EXPECT_EQ(m_api.GetProcAddress(hKernel, "getdiskfreespaceexa"), nullptr);
    EXPECT_NE(LookUpFreeSpaceEx(hKernel), nullptr);
    // Only a loaded handle of this stand-in is looked in.
    CPosixApi apiOther;
    HMODULE hOther = apiOther.LoadLibraryA("KERNEL32.DLL");
    ASSERT_NE(hOther, nullptr);
    EXPECT_EQ(LookUpFreeSpaceEx(hOther), nullptr);
    EXPECT_EQ(m_api.GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The refusal must also leave the other object's load intact, which its own release on the
    // next line shows.
    EXPECT_FALSE(m_api.FreeLibrary(hOther));
    EXPECT_TRUE(apiOther.FreeLibrary(hOther));
    EXPECT_TRUE(m_api.FreeLibrary(hKernel));
    EXPECT_FALSE(m_api.FreeLibrary(hKernel));  // released once only
    EXPECT_EQ(m_api.GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(LookUpFreeSpaceEx(hKernel), nullptr);  // nor once released
    EXPECT_EQ(m_api.GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(PosixWin32Test, VersionRecordIsNtFromTheKernelRelease) {
    OSVERSIONINFOA osvi{};
    osvi.dwOSVersionInfoSize = sizeof osvi;
    // A leftover character, so that the empty string expected below proves the field was written.
    osvi.szCSDVersion[0] = 'x';
    ASSERT_TRUE(m_api.GetVersionExA(&osvi));
    // Five 4-byte DWORDs and 128 characters make 148; 8-byte DWORDs would give 168.
    EXPECT_EQ(sizeof osvi, 148u);
    EXPECT_EQ(osvi.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_STREQ(osvi.szCSDVersion, "");
    struct utsname uts;
    ASSERT_EQ(uname(&uts), 0);
    std::string strExpected =
        std::to_string(osvi.dwMajorVersion) + "." + std::to_string(osvi.dwMinorVersion) + ".";
    // rfind from position 0 can match only at the start. The closing dot in strExpected keeps 6.1
    // from matching a release such as 6.12.3.
    EXPECT_EQ(std::string(uts.release).rfind(strExpected, 0), 0u) << uts.release;
}

TEST_F(PosixWin32Test, ErrorModeKeepsTheMode) {
    UINT uOld = m_api.SetErrorMode(SEM_FAILCRITICALERRORS);
    // Each call returns the mode it replaces, so restoring the old mode also reads back the one
    // just set.
    EXPECT_EQ(m_api.SetErrorMode(uOld), static_cast<UINT>(SEM_FAILCRITICALERRORS));
}

TEST_F(PosixWin32Test, MessageBoxWritesCaptionAndTextToStandardError) {
    testing::internal::CaptureStderr();
    int nResult =
        m_api.MessageBoxA(nullptr, "line one\nline two", "KOVA error message", MB_ICONERROR);
    std::string strOutput = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(strOutput, "KOVA error message\nline one\nline two\n");
}

// Registered only inside the death test's child process, so it never runs when the test program
// itself exits.
void WriteExitHandlerMarker() { fputs("exit handler ran\n", stderr); }

// The status arrives unchanged and nothing runs on the way out: an exit
// handler registered before the call would write to standard error.
TEST(PosixWin32DeathTest, EndProcessEndsAtOnceWithTheStatus) {
    // The pattern matches only empty standard error, so output from the handler fails the test
    // even when the status is right.
    EXPECT_EXIT(
        {
            atexit(WriteExitHandlerMarker);
            Win32EndProcess(ERROR_NOT_ENOUGH_MEMORY);
        },
        testing::ExitedWithCode(8), "^$");
    EXPECT_EXIT(Win32EndProcess(250), testing::ExitedWithCode(250), "^$");
}

}  // namespace
