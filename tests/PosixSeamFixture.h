// The fixture of the Linux answer's tests over the scripted fake of its calls
// (CFakePosixCalls), which fails on any call it was not scripted for: the
// answer over the fake, and how the usual directory is scripted.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "FakePosixCalls.h"
#include "posix/DiskQuota.h"
#include "posix/PosixSystem.h"
#include "system/Win32Types.h"

const uint64_t MAX64 = UINT64_MAX;
const uint64_t MB = 1000000;
const unsigned long TMPFS = 0x01021994;
const unsigned long EXT4 = 0xEF53;
const unsigned long BTRFS = 0x9123683E;
const unsigned long OVERLAY = 0x794C7630;

// Statvfs figures of 4 KiB blocks: free counts that differ from one directory
// to the next (as any write beside the check makes them), totals that say
// which stores can be told apart by totals alone.
inline struct statvfs Figures(uint64_t nBlocks, uint64_t nFree, unsigned long ulFlags = 0) {
    struct statvfs st = {};
    st.f_bsize = 4096;
    st.f_frsize = 4096;
    st.f_blocks = nBlocks;
    st.f_bfree = nFree;
    st.f_bavail = nFree;
    st.f_files = 1000;
    st.f_ffree = 500;
    st.f_favail = 500;
    st.f_flag = ulFlags;
    return st;
}

class PosixSeamTest : public ::testing::Test {
protected:
    CFakePosixCalls m_calls;
    CPosixSystem m_system{m_calls};

    // A directory whose free space is asked: statvfs, stat and statfs, and
    // where the file system can have disk quotas, quotas off.
    void ScriptDirectory(const std::string& strPath, const struct statvfs& st,
                         unsigned long nType = TMPFS, dev_t nDevice = 0x10) {
        m_calls.m_mapStatvfs[strPath] = st;
        m_calls.m_mapStat[strPath] = {nDevice};
        m_calls.m_mapTypes[strPath] = nType;
        // Whether the file system was stopped by an error: statmount shows
        // no options of its own, unless a test says otherwise.
        if (nType == EXT4 || nType == BTRFS) m_calls.m_mapSuperOptions[strPath] = "";
        if (MayHaveDiskQuotas(nType)) m_calls.m_mapDirectoryQuotas[strPath] = {};
        // XFS: no extent size hint, the default geometry.
        if (nType == LINUX_XFS_SUPER_MAGIC) m_calls.m_mapXfs[strPath] = {};
    }
    uint64_t FreeBytesOf(const char* pszDir, DWORD dwExpected = ERROR_SUCCESS) {
        uint64_t nFreeBytes = 12345;
        m_pszReason = "not set";
        EXPECT_EQ(m_system.GetFreeBytes(pszDir, nFreeBytes, m_pszReason), dwExpected) << pszDir;
        if (dwExpected == ERROR_SUCCESS) EXPECT_EQ(m_pszReason, nullptr) << pszDir;
        return nFreeBytes;
    }
    // The reason the latest FreeBytesOf was given.
    const char* m_pszReason = nullptr;
    void ScriptWrites(std::initializer_list<WriteStep> listSteps) {
        m_calls.m_write.emplace();
        m_calls.m_write->queSteps.assign(listSteps);
        // The signals that a failed write raises are the process's own.
        m_calls.m_pSignals = &PosixLibraryCalls();
    }
    static bool IsSigpipePending() {
        sigset_t setPending;
        sigpending(&setPending);
        return sigismember(&setPending, SIGPIPE) == 1;
    }
};
