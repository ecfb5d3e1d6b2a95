#include "FakePosixCalls.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

int CFakePosixCalls::Statvfs(const char* pszPath, struct statvfs* pStat) {
    if (!m_statvfs.bActive) return statvfs(pszPath, pStat);
    // A caller that never stops retrying fails here instead of hanging.
    if (++m_statvfs.nCalls > 100000) {
        errno = EIO;
        return -1;
    }
    if (m_statvfs.nInterruptions != 0) {
        if (m_statvfs.nInterruptions > 0) --m_statvfs.nInterruptions;
        errno = EINTR;
        return -1;
    }
    auto it = m_statvfs.mapAnswers.find(pszPath);
    if (it != m_statvfs.mapAnswers.end()) {
        *pStat = it->second;
        return 0;
    }
    if (!m_statvfs.bAnswerScripted) return statvfs(pszPath, pStat);
    *pStat = m_statvfs.stAnswer;
    return 0;
}

ssize_t CFakePosixCalls::Write(int fd, const void* pBuffer, size_t cb) {
    if (!m_write.bActive || fd != STDERR_FILENO) return write(fd, pBuffer, cb);
    ++m_write.nCalls;
    sigprocmask(SIG_BLOCK, nullptr, &m_write.setMaskDuringWrites);
    size_t cbTake = cb;
    if (!m_write.queSteps.empty()) {
        WriteStep step = m_write.queSteps.front();
        m_write.queSteps.pop_front();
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
    m_write.strTaken.append(static_cast<const char*>(pBuffer), cbTake);
    return static_cast<ssize_t>(cbTake);
}

// poll of standard error reports room at once; a pause (no descriptor) is
// a real one.
int CFakePosixCalls::Poll(struct pollfd* pPollFds, nfds_t nFds, int nTimeoutMs) {
    if (!m_write.bActive || nFds == 0) return poll(pPollFds, nFds, nTimeoutMs);
    pPollFds[0].revents = POLLOUT;
    return 1;
}

int CFakePosixCalls::Stat(const char* pszPath, struct stat* pStat) {
    if (!m_stat.bActive) return stat(pszPath, pStat);
    auto it = m_stat.mapDevices.find(pszPath);
    if (it == m_stat.mapDevices.end()) {
        errno = ENOENT;
        return -1;
    }
    *pStat = {};
    pStat->st_mode = S_IFDIR | 0755;
    pStat->st_dev = it->second;
    return 0;
}

int CFakePosixCalls::Statfs(const char* pszPath, struct statfs* pStat) {
    *pStat = {};
    auto it = m_store.mapTypes.find(pszPath);
    pStat->f_type = it == m_store.mapTypes.end() ? 0xEF53 : it->second;
    return 0;
}

int CFakePosixCalls::Statx(const char* pszPath, unsigned int nMask, LinuxStatx* pStatx) {
    EXPECT_EQ(nMask, LINUX_STATX_MNT_ID);
    auto it = m_store.mapMountIds.find(pszPath);
    if (it == m_store.mapMountIds.end()) {
        errno = ENOENT;
        return -1;
    }
    memset(pStatx, 0, sizeof *pStatx);
    pStatx->stx_mask = LINUX_STATX_MNT_ID;
    pStatx->stx_mnt_id = it->second;
    return 0;
}

ssize_t CFakePosixCalls::ReadFile(const char* pszPath, char* pBuffer, size_t cb) {
    auto it = m_store.mapFiles.find(pszPath);
    if (it == m_store.mapFiles.end()) ADD_FAILURE() << "unscripted file read: " << pszPath;
    if (it == m_store.mapFiles.end() || !it->second) {
        errno = ENOENT;
        return -1;
    }
    size_t cbCopy = std::min(cb, it->second->size());
    memcpy(pBuffer, it->second->data(), cbCopy);
    return static_cast<ssize_t>(cbCopy);
}

int CFakePosixCalls::IoctlDirectory(const char* pszPath, unsigned long nRequest, void* pArg) {
    auto it = m_store.mapBtrfs.find(pszPath);
    if (it == m_store.mapBtrfs.end()) {
        ADD_FAILURE() << "unscripted ioctl on " << pszPath;
        errno = ENOTTY;
        return -1;
    }
    if (nRequest == LINUX_BTRFS_IOC_FS_INFO) {
        memcpy(static_cast<LinuxBtrfsFsInfo*>(pArg)->fsid, it->second.abFsid, 16);
        return 0;
    }
    if (nRequest == LINUX_BTRFS_IOC_GET_SUBVOL_INFO) {
        if (it->second.nSubvolResult == -1) {
            errno = EPERM;
            return -1;
        }
        static_cast<LinuxBtrfsSubvolInfo*>(pArg)->treeid = it->second.nTreeId;
        return it->second.nSubvolResult;
    }
    ADD_FAILURE() << "unexpected ioctl " << nRequest;
    errno = ENOTTY;
    return -1;
}

int CFakePosixCalls::SigTimedWait(const sigset_t* pSet, siginfo_t* pInfo,
                                  const struct timespec* pTimeout) {
    m_vecSigWaitTimeouts.push_back(pTimeout != nullptr ? *pTimeout : timespec{-1, -1});
    return sigtimedwait(pSet, pInfo, pTimeout);
}
