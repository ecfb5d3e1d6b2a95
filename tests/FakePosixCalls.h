// A scripted answer to the POSIX calls of CPosixCalls, handed to the Linux
// answer in place of the system. Every call answers only what the test
// scripted for its path and fails the test on anything else; none reaches the
// machine, except the signal mask and sigtimedwait where a test hands in the
// real calls (m_pSignals), with every timeout and blocked set kept. The clock
// is the fake's own (m_tsNow), moved by poll alone.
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
    blkcnt_t nBlocks = 8;  // st_blocks: one block of 4 KiB
    gid_t nGid = 0;
};

// write to standard error: each step either fails with an errno value or takes
// at most a number of bytes; past the steps every write is taken whole. What
// is taken is kept in strTaken.
struct WriteStep {
    int nErrno;
    size_t cbTake;
};
// poll of standard error, on the fake's clock: each step takes nTakesMs and
// then reports room, or (bRoom false) reports none once the timeout is over.
// A step that takes longer than the timeout given reports none then too.
// Past the steps there is room at once.
struct PollStep {
    long nTakesMs;
    bool bRoom;
};
struct WriteScript {
    std::deque<WriteStep> queSteps;
    std::deque<PollStep> quePolls;
    std::string strTaken;
    int nCalls = 0;
    sigset_t setMaskDuringWrites;          // the signal mask at the latest write
    std::vector<int> vecPollTimeouts;      // each poll's timeout, pauses included
    std::vector<sigset_t> vecBlockedSets;  // each set that SIG_BLOCK was given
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

// What the XFS ioctls answer for a directory; nullopt: the ioctl fails
// (EACCES, a directory that does not open for reading).
struct XfsHint {
    uint32_t nFlags;
    uint32_t nExtentSize;
};
struct XfsGeometry {
    uint32_t nBlockSize = 4096;
    uint32_t nInodeSize = 512;
    uint32_t nAgBlocks = 20480;
};
struct XfsAnswer {
    std::optional<XfsHint> hint = XfsHint{0, 0};
    std::optional<XfsGeometry> geometry = XfsGeometry{};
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

// One datagram exchange: the reply's bytes after its xid, which the fake
// takes from the request unless bWrongXid; or, nErrno set, the call fails
// with it (ETIMEDOUT: no answer by the deadline, which the clock then is).
struct DatagramStep {
    std::vector<uint8_t> vecReply;
    int nErrno = 0;
    bool bWrongXid = false;
};
// An exchange made: where to, what was sent, by when.
struct DatagramSent {
    CDatagramPeer peer;
    std::vector<uint8_t> vecRequest;
    struct timespec tsDeadline;
};

class CFakePosixCalls : public CPosixCalls {
public:
    CFakePosixCalls() = default;
    CFakePosixCalls(const CFakePosixCalls&) = default;
    CFakePosixCalls& operator=(const CFakePosixCalls&) = default;
    // Every directory opened was closed again, every datagram scripted asked for.
    ~CFakePosixCalls() override;

    int Statvfs(const char* pszPath, struct statvfs* pStat) override;
    int Stat(const char* pszPath, struct stat* pStat) override;
    int Statfs(const char* pszPath, struct statfs* pStat) override;
    int Statx(const char* pszPath, unsigned int nMask, LinuxStatx* pStatx) override;
    int GetSuperOptions(const char* pszPath, char* pBuffer, size_t cb) override;
    ssize_t ReadFile(const char* pszPath, char* pBuffer, size_t cb) override;
    int Access(const char* pszPath, int nMode) override;
    int GetInodeFlags(const char* pszDir, unsigned int& rFlags) override;
    int GetOpenInodeFlags(int nFd, unsigned int& rFlags) override;
    int GetExtentSizeHint(const char* pszDir, uint32_t& rFlags, uint32_t& rExtentSize) override;
    int GetXfsGeometry(const char* pszDir, CXfsGeometry& rGeometry) override;
    int GetBtrfsFileSystem(const char* pszDir, CBtrfsFileSystem& rFileSystem) override;
    int GetBtrfsDevice(const char* pszDir, uint64_t nDeviceId, CBtrfsDevice& rDevice) override;
    int GetBtrfsChunkKinds(const char* pszDir, CBtrfsChunkKinds& rKinds) override;
    int GetBtrfsSubvolume(const char* pszDir, CBtrfsSubvolume& rSubvolume) override;
    int OpenDirectory(const char* pszPath) override;
    void CloseDirectory(int nFd) override;
    int QuotactlOpenDirectory(int nFd, unsigned int nCommand, unsigned int nId,
                              void* pArg) override;
    int QuotactlDevice(const char* pszDevice, unsigned int nCommand, unsigned int nId,
                       void* pArg) override;
    int Uname(struct utsname* pName) override;
    void GetEffectiveIds(uid_t& rUid, gid_t& rGid) override;
    int64_t GetTime() override;
    ssize_t Write(int nFd, const void* pBuffer, size_t cb) override;
    int Poll(struct pollfd* pPollFds, nfds_t nFds, int nTimeoutMs) override;
    void GetMonotonicTime(struct timespec* pNow) override;
    ssize_t ExchangeDatagram(const CDatagramPeer& peer, const void* pRequest, size_t cbRequest,
                             void* pReply, size_t cbReply,
                             const struct timespec& tsDeadline) override;
    int SigProcMask(int nHow, const sigset_t* pSet, sigset_t* pOld) override;
    int SigPending(sigset_t* pSet) override;
    int SigTimedWait(const sigset_t* pSet, siginfo_t* pInfo,
                     const struct timespec* pTimeout) override;

    // By path; a path in m_mapErrors fails with that errno instead.
    std::map<std::string, struct statvfs> m_mapStatvfs;
    std::map<std::string, FakeDirectory> m_mapStat;
    std::map<std::string, unsigned long> m_mapTypes;      // statfs's f_type
    std::map<std::string, uint64_t> m_mapMountIds;        // statx's mount id; 0: none given
    std::map<std::string, uint64_t> m_mapUniqueMountIds;  // the unique one; 0: none given
    std::map<std::string, std::optional<std::string>> m_mapFiles;  // nullopt: ENOENT
    std::map<std::string, BtrfsAnswer> m_mapBtrfs;
    std::map<std::string, XfsAnswer> m_mapXfs;
    std::map<std::string, std::optional<unsigned int>>
        m_mapInodeFlags;  // FS_IOC_GETFLAGS; nullopt: EACCES
    std::map<std::string, int> m_mapErrors;
    // Opening the directory fails with this errno (for an ioctl, for its quotas;
    // EIO: a shut down XFS).
    std::map<std::string, int> m_mapOpenErrors;
    // The superblock's options that statmount gives; nullopt: a kernel that
    // cannot tell (ENOSYS).
    std::map<std::string, std::optional<std::string>> m_mapSuperOptions;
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
    std::map<std::string, int> m_mapAccess;  // access(W_OK)'s errno; 0: allowed

    // statvfs answers EINTR this many times first (-1: every time).
    int m_nStatvfsInterruptions = 0;
    int m_nStatvfsCalls = 0;

    // Writes and polls of standard error are answered only once scripted.
    std::optional<WriteScript> m_write;
    // The fake's own monotonic clock, which only poll moves: it starts just
    // before a second turns, so that a sum of nanoseconds carries.
    struct timespec m_tsNow = {1000, 999000000};
    // Datagram exchanges are answered only as scripted, in order.
    std::deque<DatagramStep> m_queDatagrams;
    std::vector<DatagramSent> m_vecDatagramsSent;
    // Where the signal mask and sigtimedwait go: nowhere unless a test hands
    // in the real calls.
    CPosixCalls* m_pSignals = nullptr;
    std::vector<struct timespec> m_vecSigWaitTimeouts;

    // The directories opened, by descriptor from FIRST_FD; emptied as closed.
    static const int FIRST_FD = 1000;
    std::vector<std::optional<std::string>> m_vecOpen;

    // Every call made, as "call path", in order.
    std::vector<std::string> m_vecCalls;

private:
    bool OpensForAnIoctl(const char* pszPath);
    const XfsAnswer* XfsOf(const char* pszDir);
    const BtrfsAnswer* BtrfsOf(const char* pszDir);
    // The path of an open directory's descriptor; null, with a test
    // failure, for any other.
    const char* OpenPath(int nFd);
    int AnswerQuota(const QuotaAnswer& answer, unsigned int nCommand, unsigned int nId, void* pArg);
    // Whether the call on the path may answer: false (errno set) for a
    // scripted error or, with a test failure, for a path scripted nowhere.
    template <typename T>
    bool Answers(const char* pszCall, const char* pszPath, const std::map<std::string, T>& map);
};
