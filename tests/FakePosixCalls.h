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
    gid_t nGid = 0;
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
};

// What quotactl answers on a file system, as it answers a caller without
// privilege: each quota type's figures for one id (another id: EPERM), none
// for a type that is off (ESRCH); which limits are enforced.
struct QuotaAnswer {
    int nErrno = 0;  // every question fails with it (ENOSYS: no quotas here)
    std::optional<LinuxDiskQuota> user;
    std::optional<LinuxDiskQuota> group;
    unsigned int nUid = 1000;
    unsigned int nGid = 100;
    uint16_t nEnforced = LINUX_FS_QUOTA_UDQ_ENFD | LINUX_FS_QUOTA_GDQ_ENFD;
    int nStateErrno = 0;  // Q_XGETQSTATV fails with it
};

class CFakePosixCalls : public CPosixCalls {
public:
    CFakePosixCalls() = default;
    CFakePosixCalls(const CFakePosixCalls&) = default;
    CFakePosixCalls& operator=(const CFakePosixCalls&) = default;
    // Every directory opened was closed again.
    ~CFakePosixCalls() override;

    int Statvfs(const char* pszPath, struct statvfs* pStat) override;
    int Stat(const char* pszPath, struct stat* pStat) override;
    int Statfs(const char* pszPath, struct statfs* pStat) override;
    int Statx(const char* pszPath, unsigned int nMask, LinuxStatx* pStatx) override;
    ssize_t ReadFile(const char* pszPath, char* pBuffer, size_t cb) override;
    int IoctlDirectory(const char* pszPath, unsigned long nRequest, void* pArg) override;
    int OpenDirectory(const char* pszPath) override;
    void CloseDirectory(int nFd) override;
    int IoctlOpenDirectory(int nFd, unsigned long nRequest, void* pArg) override;
    int QuotactlOpenDirectory(int nFd, unsigned int nCommand, unsigned int nId,
                              void* pArg) override;
    int QuotactlDevice(const char* pszDevice, unsigned int nCommand, unsigned int nId,
                       void* pArg) override;
    int Uname(struct utsname* pName) override;
    void GetEffectiveIds(uid_t& rUid, gid_t& rGid) override;
    int64_t GetTime() override;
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
    std::map<std::string, int> m_mapOpenErrors;  // open only fails with it
    // quotactl_fd by directory, quotactl by block device.
    std::map<std::string, QuotaAnswer> m_mapDirectoryQuotas;
    std::map<std::string, QuotaAnswer> m_mapDeviceQuotas;
    // The kernel's release, and whether it has each call: quotactl_fd came
    // with 5.14 (before, ENOSYS), quotactl is there wherever quotas are.
    std::string m_strRelease = "6.12.74+deb13-amd64";
    bool m_bQuotactlFd = true;
    bool m_bQuotactl = true;
    uid_t m_nUid = 1000;
    gid_t m_nGid = 100;
    int64_t m_nTime = 1800000000;

    // statvfs answers EINTR this many times first (-1: every time).
    int m_nStatvfsInterruptions = 0;
    int m_nStatvfsCalls = 0;

    // Writes and polls of standard error are answered only once scripted.
    std::optional<WriteScript> m_write;
    // Where sigtimedwait goes: nowhere unless a test hands in the real calls.
    CPosixCalls* m_pSignals = nullptr;
    std::vector<struct timespec> m_vecSigWaitTimeouts;

    // The directories opened, by descriptor from FIRST_FD; emptied as closed.
    static const int FIRST_FD = 1000;
    std::vector<std::optional<std::string>> m_vecOpen;

    // Every call made, as "call path", in order.
    std::vector<std::string> m_vecCalls;

private:
    // The path of an open directory's descriptor; null, with a test
    // failure, for any other.
    const char* OpenPath(int nFd);
    int AnswerQuota(const QuotaAnswer& answer, unsigned int nCommand, unsigned int nId, void* pArg);
    // Whether the call on the path may answer: false (errno set) for a
    // scripted error or, with a test failure, for a path scripted nowhere.
    template <typename T>
    bool Answers(const char* pszCall, const char* pszPath, const std::map<std::string, T>& map);
};
