#include "FakePosixCalls.h"

#include <errno.h>
#include <string.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>

template <typename T>
bool CFakePosixCalls::Answers(const char* pszCall, const char* pszPath,
                              const std::map<std::string, T>& map) {
    m_vecCalls.push_back(std::string(pszCall) + " " + pszPath);
    auto itError = m_mapErrors.find(pszPath);
    if (itError != m_mapErrors.end()) {
        errno = itError->second;
        return false;
    }
    if (map.find(pszPath) == map.end()) {
        ADD_FAILURE() << "unscripted " << pszCall << " of " << pszPath;
        errno = ENOSYS;
        return false;
    }
    return true;
}

int CFakePosixCalls::Statvfs(const char* pszPath, struct statvfs* pStat) {
    // A caller that never stops retrying fails here instead of hanging.
    if (++m_nStatvfsCalls > 100000) {
        errno = EIO;
        return -1;
    }
    if (m_nStatvfsInterruptions != 0) {
        if (m_nStatvfsInterruptions > 0) --m_nStatvfsInterruptions;
        errno = EINTR;
        return -1;
    }
    if (!Answers("statvfs", pszPath, m_mapStatvfs)) return -1;
    *pStat = m_mapStatvfs.at(pszPath);
    return 0;
}

int CFakePosixCalls::Stat(const char* pszPath, struct stat* pStat) {
    if (!Answers("stat", pszPath, m_mapStat)) return -1;
    *pStat = {};
    pStat->st_mode = m_mapStat.at(pszPath).nMode;
    pStat->st_dev = m_mapStat.at(pszPath).nDevice;
    pStat->st_gid = m_mapStat.at(pszPath).nGid;
    return 0;
}

int CFakePosixCalls::Statfs(const char* pszPath, struct statfs* pStat) {
    if (!Answers("statfs", pszPath, m_mapTypes)) return -1;
    *pStat = {};
    pStat->f_type = static_cast<decltype(pStat->f_type)>(m_mapTypes.at(pszPath));
    return 0;
}

int CFakePosixCalls::Statx(const char* pszPath, unsigned int nMask, LinuxStatx* pStatx) {
    EXPECT_EQ(nMask, LINUX_STATX_MNT_ID);
    if (!Answers("statx", pszPath, m_mapMountIds)) return -1;
    memset(pStatx, 0, sizeof *pStatx);
    // A mount id of 0: a kernel that gives none (before Linux 5.8).
    pStatx->stx_mnt_id = m_mapMountIds.at(pszPath);
    if (pStatx->stx_mnt_id != 0) pStatx->stx_mask = LINUX_STATX_MNT_ID;
    return 0;
}

ssize_t CFakePosixCalls::ReadFile(const char* pszPath, char* pBuffer, size_t cb) {
    if (!Answers("read", pszPath, m_mapFiles)) return -1;
    const std::optional<std::string>& file = m_mapFiles.at(pszPath);
    if (!file) {
        errno = ENOENT;
        return -1;
    }
    size_t cbCopy = std::min(cb, file->size());
    memcpy(pBuffer, file->data(), cbCopy);
    return static_cast<ssize_t>(cbCopy);
}

int CFakePosixCalls::IoctlDirectory(const char* pszPath, unsigned long nRequest, void* pArg) {
    if (nRequest == LINUX_FS_IOC_GETFLAGS) {
        if (!Answers("getflags", pszPath, m_mapInodeFlags)) return -1;
        const std::optional<unsigned int>& flags = m_mapInodeFlags.at(pszPath);
        if (!flags) {
            errno = EACCES;  // a directory the caller cannot open
            return -1;
        }
        *static_cast<unsigned int*>(pArg) = *flags;
        return 0;
    }
    if (!Answers("btrfs", pszPath, m_mapBtrfs)) return -1;
    const BtrfsAnswer& answer = m_mapBtrfs.at(pszPath);
    if (nRequest == LINUX_BTRFS_IOC_FS_INFO) {
        auto* pInfo = static_cast<LinuxBtrfsFsInfo*>(pArg);
        memcpy(pInfo->fsid, answer.abFsid, 16);
        pInfo->max_id = answer.vecDevices.size();
        pInfo->nodesize = answer.nNodeSize;
        pInfo->sectorsize = answer.nSectorSize;
        return 0;
    }
    if (nRequest == LINUX_BTRFS_IOC_DEV_INFO) {
        auto* pInfo = static_cast<LinuxBtrfsDevInfo*>(pArg);
        if (pInfo->devid == 0 || pInfo->devid > answer.vecDevices.size() ||
            !answer.vecDevices[pInfo->devid - 1]) {
            errno = ENODEV;
            return -1;
        }
        pInfo->total_bytes = answer.vecDevices[pInfo->devid - 1]->nTotal;
        pInfo->bytes_used = answer.vecDevices[pInfo->devid - 1]->nUsed;
        return 0;
    }
    if (nRequest == LINUX_BTRFS_IOC_GET_SUBVOL_INFO) {
        if (answer.nSubvolResult == -1) {
            errno = EPERM;
            return -1;
        }
        static_cast<LinuxBtrfsSubvolInfo*>(pArg)->treeid = answer.nTreeId;
        static_cast<LinuxBtrfsSubvolInfo*>(pArg)->flags = answer.nSubvolFlags;
        return answer.nSubvolResult;
    }
    ADD_FAILURE() << "unexpected ioctl " << nRequest;
    errno = ENOTTY;
    return -1;
}

CFakePosixCalls::~CFakePosixCalls() {
    for (const std::optional<std::string>& path : m_vecOpen) {
        EXPECT_FALSE(path) << "a directory left open: " << *path;
    }
}

int CFakePosixCalls::OpenDirectory(const char* pszPath) {
    if (!Answers("open", pszPath, m_mapStat)) return -1;
    auto itError = m_mapOpenErrors.find(pszPath);
    if (itError != m_mapOpenErrors.end()) {
        errno = itError->second;
        return -1;
    }
    m_vecOpen.push_back(std::string(pszPath));
    return FIRST_FD + static_cast<int>(m_vecOpen.size()) - 1;
}

const char* CFakePosixCalls::OpenPath(int nFd) {
    size_t nIndex = static_cast<size_t>(nFd - FIRST_FD);
    if (nFd < FIRST_FD || nIndex >= m_vecOpen.size() || !m_vecOpen[nIndex]) {
        ADD_FAILURE() << "no open directory " << nFd;
        errno = EBADF;
        return nullptr;
    }
    return m_vecOpen[nIndex]->c_str();
}

void CFakePosixCalls::CloseDirectory(int nFd) {
    const char* pszPath = OpenPath(nFd);
    if (pszPath == nullptr) return;
    m_vecCalls.push_back(std::string("close ") + pszPath);
    m_vecOpen[static_cast<size_t>(nFd - FIRST_FD)].reset();
}

int CFakePosixCalls::IoctlOpenDirectory(int nFd, unsigned long nRequest, void* pArg) {
    const char* pszPath = OpenPath(nFd);
    return pszPath != nullptr ? IoctlDirectory(pszPath, nRequest, pArg) : -1;
}

int CFakePosixCalls::QuotactlOpenDirectory(int nFd, unsigned int nCommand, unsigned int nId,
                                           void* pArg) {
    const char* pszPath = OpenPath(nFd);
    if (pszPath == nullptr) return -1;
    if (!m_bQuotactlFd) {
        m_vecCalls.push_back(std::string("quotactl_fd ") + pszPath);
        errno = ENOSYS;
        return -1;
    }
    if (!Answers("quotactl_fd", pszPath, m_mapDirectoryQuotas)) return -1;
    return AnswerQuota(m_mapDirectoryQuotas.at(pszPath), nCommand, nId, pArg);
}

int CFakePosixCalls::QuotactlDevice(const char* pszDevice, unsigned int nCommand, unsigned int nId,
                                    void* pArg) {
    if (!m_bQuotactl) {
        m_vecCalls.push_back(std::string("quotactl ") + pszDevice);
        errno = ENOSYS;
        return -1;
    }
    if (!Answers("quotactl", pszDevice, m_mapDeviceQuotas)) return -1;
    return AnswerQuota(m_mapDeviceQuotas.at(pszDevice), nCommand, nId, pArg);
}

int CFakePosixCalls::AnswerQuota(const QuotaAnswer& answer, unsigned int nCommand, unsigned int nId,
                                 void* pArg) {
    if (answer.nErrno != 0) {
        errno = answer.nErrno;
        return -1;
    }
    int nType = static_cast<int>(nCommand & 0xFF);
    if (nCommand == LinuxQuotaCommand(LINUX_Q_XGETQSTATV, LINUX_USRQUOTA)) {
        auto* pState = static_cast<LinuxQuotaState*>(pArg);
        if (pState->qs_version != LINUX_FS_QSTATV_VERSION1) {
            errno = EINVAL;
            return -1;
        }
        if (answer.nStateErrno != 0) {
            errno = answer.nStateErrno;
            return -1;
        }
        pState->qs_flags = answer.nEnforced;
        return 0;
    }
    if ((nCommand >> 8) != LINUX_Q_XGETQUOTA || nType > LINUX_GRPQUOTA) {
        ADD_FAILURE() << "unexpected quota command " << nCommand;
        errno = EINVAL;
        return -1;
    }
    const std::optional<LinuxDiskQuota>& quota =
        nType == LINUX_USRQUOTA ? answer.user : answer.group;
    if (!quota) {
        errno = ESRCH;
        return -1;
    }
    if (nId != (nType == LINUX_USRQUOTA ? answer.nUid : answer.nGid)) {
        errno = EPERM;
        return -1;
    }
    *static_cast<LinuxDiskQuota*>(pArg) = *quota;
    return 0;
}

int CFakePosixCalls::Uname(struct utsname* pName) {
    m_vecCalls.push_back("uname");
    *pName = {};
    strncpy(pName->release, m_strRelease.c_str(), sizeof pName->release - 1);
    return 0;
}

void CFakePosixCalls::GetEffectiveIds(uid_t& rUid, gid_t& rGid) {
    rUid = m_nUid;
    rGid = m_nGid;
}

int64_t CFakePosixCalls::GetTime() { return m_nTime; }

ssize_t CFakePosixCalls::Write(int nFd, const void* pBuffer, size_t cb) {
    if (!m_write || nFd != STDERR_FILENO) {
        ADD_FAILURE() << "unscripted write to " << nFd;
        errno = EBADF;
        return -1;
    }
    ++m_write->nCalls;
    sigprocmask(SIG_BLOCK, nullptr, &m_write->setMaskDuringWrites);
    size_t cbTake = cb;
    if (!m_write->queSteps.empty()) {
        WriteStep step = m_write->queSteps.front();
        m_write->queSteps.pop_front();
        if (step.nErrno != 0) {
            // As the kernel does for a pipe without a reader, and for a file
            // at the size limit of the process.
            if (step.nErrno == EPIPE) raise(SIGPIPE);
            if (step.nErrno == EFBIG) raise(SIGXFSZ);
            errno = step.nErrno;
            return -1;
        }
        if (step.cbTake < cbTake) cbTake = step.cbTake;
    }
    m_write->strTaken.append(static_cast<const char*>(pBuffer), cbTake);
    return static_cast<ssize_t>(cbTake);
}

// poll of standard error reports room at once; a pause (no descriptor) is
// over at once too.
int CFakePosixCalls::Poll(struct pollfd* pPollFds, nfds_t nFds, int) {
    if (!m_write) {
        ADD_FAILURE() << "unscripted poll";
        errno = EINVAL;
        return -1;
    }
    if (nFds == 0) return 0;
    pPollFds[0].revents = POLLOUT;
    return 1;
}

int CFakePosixCalls::SigTimedWait(const sigset_t* pSet, siginfo_t* pInfo,
                                  const struct timespec* pTimeout) {
    m_vecSigWaitTimeouts.push_back(pTimeout != nullptr ? *pTimeout : timespec{-1, -1});
    if (m_pSignals == nullptr) {
        ADD_FAILURE() << "unscripted sigtimedwait";
        errno = EAGAIN;
        return -1;
    }
    return m_pSignals->SigTimedWait(pSet, pInfo, pTimeout);
}
