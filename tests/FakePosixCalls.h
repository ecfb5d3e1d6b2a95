// A scripted answer to the POSIX calls of CPosixCalls, handed to the POSIX
// answer to CSystem in place of the system. statvfs, stat, write and poll
// that a test has not scripted go on to the real functions; statfs answers
// "not btrfs"; the mount and quota group calls answer only what a test
// scripted and fail the test on anything else; sigtimedwait is the real one,
// with every timeout it was given kept.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "posix/PosixCalls.h"

// statvfs: a number of EINTR answers first (-1: every time), then either the
// real answer or a scripted one.
struct StatvfsScript {
    bool bActive = false;
    int nInterruptions = 0;
    bool bAnswerScripted = false;
    struct statvfs stAnswer = {};
    std::map<std::string, struct statvfs> mapAnswers;  // by path, before stAnswer
    int nCalls = 0;
};

// stat: where a path is scripted, a directory on the given device; an
// unscripted path fails with ENOENT. Inactive, the real stat answers.
struct StatScript {
    bool bActive = false;
    std::map<std::string, dev_t> mapDevices;
};

// write to standard error: each step either fails with an errno value or takes
// at most a number of bytes; past the steps every write is taken whole. What
// is taken is kept in strTaken, nothing reaches the real standard error.
struct WriteStep {
    int nErrno;
    size_t cbTake;
};
struct WriteScript {
    bool bActive = false;
    std::deque<WriteStep> queSteps;
    std::string strTaken;
    int nCalls = 0;
    sigset_t setMaskDuringWrites;  // the signal mask at the latest write
};

// What the store of a directory is made of: statx's mount id by path, the
// files read (the mount table, sysfs; nullopt: ENOENT), statfs's type and the
// btrfs ioctls by path.
struct BtrfsAnswer {
    uint8_t abFsid[16];
    uint64_t nTreeId;
    int nSubvolResult;  // what the subvolume ioctl returns: 0 or 1, or -1
};
struct StoreScript {
    std::map<std::string, uint64_t> mapMountIds;
    std::map<std::string, std::optional<std::string>> mapFiles;
    std::map<std::string, unsigned long> mapTypes;
    std::map<std::string, BtrfsAnswer> mapBtrfs;
};

class CFakePosixCalls : public CPosixCalls {
public:
    int Statvfs(const char* pszPath, struct statvfs* pStat) override;
    int Stat(const char* pszPath, struct stat* pStat) override;
    int Statfs(const char* pszPath, struct statfs* pStat) override;
    int Statx(const char* pszPath, unsigned int nMask, LinuxStatx* pStatx) override;
    ssize_t ReadFile(const char* pszPath, char* pBuffer, size_t cb) override;
    int IoctlDirectory(const char* pszPath, unsigned long nRequest, void* pArg) override;
    ssize_t Write(int nFd, const void* pBuffer, size_t cb) override;
    int Poll(struct pollfd* pPollFds, nfds_t nFds, int nTimeoutMs) override;
    int SigTimedWait(const sigset_t* pSet, siginfo_t* pInfo,
                     const struct timespec* pTimeout) override;

    StatvfsScript m_statvfs;
    StatScript m_stat;
    WriteScript m_write;
    StoreScript m_store;
    std::vector<struct timespec> m_vecSigWaitTimeouts;
};
