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
    pStat->st_ino = m_mapStat.at(pszPath).nInode;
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

int CFakePosixCalls::Access(const char* pszPath, int nMode) {
    if (nMode != W_OK) ADD_FAILURE() << "access of " << pszPath << " for " << nMode;
    if (!Answers("access", pszPath, m_mapAccess)) return -1;
    errno = m_mapAccess.at(pszPath);
    return errno == 0 ? 0 : -1;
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
    if (answer.nOpenErrno != 0) {
        errno = answer.nOpenErrno;
        return -1;
    }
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
        memset(pInfo->path, 0, sizeof pInfo->path);
        if (!answer.vecDevices[pInfo->devid - 1]->bMissing) strcpy(pInfo->path, "/dev/loop0");
        return 0;
    }
    if (nRequest == LINUX_BTRFS_IOC_SPACE_INFO) {
        if (!answer.vecSpaces) {
            errno = EFAULT;
            return -1;
        }
        auto* pArgs = static_cast<LinuxBtrfsSpaceArgs*>(pArg);
        size_t nSpaces = std::min<size_t>(answer.vecSpaces->size(), pArgs->header.space_slots);
        for (size_t i = 0; i < nSpaces; ++i) {
            pArgs->spaces[i] = {(*answer.vecSpaces)[i].nFlags, (*answer.vecSpaces)[i].nTotal,
                                (*answer.vecSpaces)[i].nUsed};
        }
        pArgs->header.total_spaces = nSpaces;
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
