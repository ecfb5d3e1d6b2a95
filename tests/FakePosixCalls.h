// A scripted answer to the POSIX calls of CPosixCalls, handed to the Linux
// answer in place of the system. Every call answers only what the test
// scripted for its path and fails the test on anything else; none reaches the
// machine, except sigtimedwait where a test hands in the real calls
// (m_pSignals), with every timeout it was given kept.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "posix/PosixCalls.h"

// A directory as stat sees it.
struct FakeDirectory {
    dev_t nDevice;
    mode_t nMode = S_IFDIR | 0755;
    ino_t nInode = 0;
};

// write to standard error: each step either fails with an errno value or takes
// at most a number of bytes; past the steps every write is taken whole. What
// is taken is kept in strTaken.
struct WriteStep {
    int nErrno;
    size_t cbTake;
};
struct WriteScript {
    std::deque<WriteStep> queSteps;
    std::string strTaken;
    int nCalls = 0;
    sigset_t setMaskDuringWrites;  // the signal mask at the latest write
};

// What the btrfs ioctls answer for a directory.
struct BtrfsDevice {
    uint64_t nTotal;
    uint64_t nUsed;
    bool bMissing = false;  // missing from a degraded mount: no path
};
// BTRFS_IOC_SPACE_INFO's answer: the flags, total and used bytes of each.
struct BtrfsSpace {
    uint64_t nFlags;
    uint64_t nTotal = 0;
    uint64_t nUsed = 0;
};
struct BtrfsAnswer {
    uint8_t abFsid[16];
    uint64_t nTreeId;
    int nSubvolResult;  // what the subvolume ioctl returns: 0 or 1, or -1
    uint64_t nSubvolFlags = 0;
    uint32_t nNodeSize = 16384;
    uint32_t nSectorSize = 4096;
    // Devices by id from 1; nullopt: a removed device's gap (ENODEV).
    std::vector<std::optional<BtrfsDevice>> vecDevices = {BtrfsDevice{1 << 30, 1 << 29}};
    // Single data, metadata and system chunks kept twice; nullopt: the
    // ioctl fails.
    std::optional<std::vector<BtrfsSpace>> vecSpaces =
        std::vector<BtrfsSpace>{{1}, {2 | 32}, {4 | 32}};
    int nOpenErrno = 0;  // the directory does not open: every ioctl fails so
};

class CFakePosixCalls : public CPosixCalls {
public:
    int Statvfs(const char* pszPath, struct statvfs* pStat) override;
    int Stat(const char* pszPath, struct stat* pStat) override;
    int Statfs(const char* pszPath, struct statfs* pStat) override;
    int Statx(const char* pszPath, unsigned int nMask, LinuxStatx* pStatx) override;
    ssize_t ReadFile(const char* pszPath, char* pBuffer, size_t cb) override;
    int Access(const char* pszPath, int nMode) override;
    int IoctlDirectory(const char* pszPath, unsigned long nRequest, void* pArg) override;
    ssize_t Write(int nFd, const void* pBuffer, size_t cb) override;
    int Poll(struct pollfd* pPollFds, nfds_t nFds, int nTimeoutMs) override;
    int SigTimedWait(const sigset_t* pSet, siginfo_t* pInfo,
                     const struct timespec* pTimeout) override;

    // By path; a path in m_mapErrors fails with that errno instead.
    std::map<std::string, struct statvfs> m_mapStatvfs;
    std::map<std::string, FakeDirectory> m_mapStat;
    std::map<std::string, unsigned long> m_mapTypes;  // statfs's f_type
    std::map<std::string, uint64_t> m_mapMountIds;    // statx's mount id; 0: none given
    std::map<std::string, std::optional<std::string>> m_mapFiles;  // nullopt: ENOENT
    std::map<std::string, BtrfsAnswer> m_mapBtrfs;
    std::map<std::string, std::optional<unsigned int>>
        m_mapInodeFlags;  // FS_IOC_GETFLAGS; nullopt: EACCES
    std::map<std::string, int> m_mapErrors;
    std::map<std::string, int> m_mapAccess;  // access(W_OK)'s errno; 0: allowed

    // statvfs answers EINTR this many times first (-1: every time).
    int m_nStatvfsInterruptions = 0;
    int m_nStatvfsCalls = 0;

    // Writes and polls of standard error are answered only once scripted.
    std::optional<WriteScript> m_write;
    // Where sigtimedwait goes: nowhere unless a test hands in the real calls.
    CPosixCalls* m_pSignals = nullptr;
    std::vector<struct timespec> m_vecSigWaitTimeouts;

    // Every call made, as "call path", in order.
    std::vector<std::string> m_vecCalls;

private:
    // Whether the call on the path may answer: false (errno set) for a
    // scripted error or, with a test failure, for a path scripted nowhere.
    template <typename T>
    bool Answers(const char* pszCall, const char* pszPath, const std::map<std::string, T>& map);
};
