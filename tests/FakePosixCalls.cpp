/*
 * Answers POSIX calls from what a test put in the maps, queues and flags, and reports a failure as
 * the system does, with errno set and -1 returned. The calls that name a path go through Answers,
 * which logs the call, applies a scripted error and turns an unscripted path into a test failure;
 * the caller then reads its entry with at(). Directory descriptors are slots in m_vecOpen, so they
 * must be opened, used and closed in that order, and the destructor checks that none is left.
 * Write, Poll and the datagram exchange consume their scripted steps from the front. Poll and a
 * datagram that times out move the one clock m_tsNow, which GetMonotonicTime reads.
 */
#include "FakePosixCalls.h"

#include <errno.h>
#include <string.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>

// The gate before a map is read: after true the path has an entry, so the caller's at() cannot
// throw. After false errno is set and the caller has just to return its failure.
template <typename T>
bool CFakePosixCalls::Answers(const char* pszCall, const char* pszPath,
                              const std::map<std::string, T>& map) {
    // Logged before the outcome is known, so a call that fails by script stands in m_vecCalls as
    // well.
    m_vecCalls.push_back(std::string(pszCall) + " " + pszPath);
    auto itError = m_mapErrors.find(pszPath);
    // Looked up by path alone, so one entry here fails each kind of call on that path that comes
    // through Answers. It goes before the map, so a path with an error needs no entry there.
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
    // A count of 2 gives EINTR twice and answers the third call. A count of -1 is not lowered, so
    // EINTR goes on until call 100001, which the bound above ends with EIO. Interrupted calls do
    // not reach Answers and are missing from m_vecCalls.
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
    // The fields not set here stay zero from the reset above.
    pStat->st_mode = m_mapStat.at(pszPath).nMode;
    pStat->st_dev = m_mapStat.at(pszPath).nDevice;
    pStat->st_blocks = m_mapStat.at(pszPath).nBlocks;
    pStat->st_gid = m_mapStat.at(pszPath).nGid;
    pStat->st_ino = m_mapStat.at(pszPath).nInode;
    return 0;
}

int CFakePosixCalls::Statfs(const char* pszPath, struct statfs* pStat) {
    if (!Answers("statfs", pszPath, m_mapTypes)) return -1;
    *pStat = {};
    // The type of f_type differs between architectures, so the cast takes it from the field
    // itself.
    pStat->f_type = static_cast<decltype(pStat->f_type)>(m_mapTypes.at(pszPath));
    return 0;
}

int CFakePosixCalls::Statx(const char* pszPath, unsigned int nMask, LinuxStatx* pStatx) {
    EXPECT_TRUE(nMask == LINUX_STATX_MNT_ID || nMask == LINUX_STATX_MNT_ID_UNIQUE) << nMask;
    // Each mask has its own map and its own word in the log, so a test can script a kernel that
    // gives the plain id but answers 0 for the unique one, and can see which was asked first.
    const std::map<std::string, uint64_t>& mapIds =
        nMask == LINUX_STATX_MNT_ID_UNIQUE ? m_mapUniqueMountIds : m_mapMountIds;
    if (!Answers(nMask == LINUX_STATX_MNT_ID_UNIQUE ? "statx-unique" : "statx", pszPath, mapIds)) {
        return -1;
    }
    memset(pStatx, 0, sizeof *pStatx);
    // A mount id of 0: a kernel that gives none (before Linux 5.8, or 6.8 for
    // the unique one).
    pStatx->stx_mnt_id = mapIds.at(pszPath);
    // An id of 0 still returns success, with stx_mask left at zero: the caller learns from the
    // mask, not from the result, that no id was given.
    if (pStatx->stx_mnt_id != 0) pStatx->stx_mask = nMask;
    return 0;
}

int CFakePosixCalls::GetSuperOptions(const char* pszPath, char* pBuffer, size_t cb) {
    if (!Answers("superoptions", pszPath, m_mapSuperOptions)) return -1;
    const std::optional<std::string>& options = m_mapSuperOptions.at(pszPath);
    if (!options) {
        errno = ENOSYS;
        return -1;
    }
    // The terminating null must fit too: "rw" needs a buffer of 3, and with 2 the call fails with
    // ERANGE and copies nothing.
    if (options->size() + 1 > cb) {
        errno = ERANGE;
        return -1;
    }
    memcpy(pBuffer, options->c_str(), options->size() + 1);
    return 0;
}

ssize_t CFakePosixCalls::ReadFile(const char* pszPath, char* pBuffer, size_t cb) {
    if (!Answers("read", pszPath, m_mapFiles)) return -1;
    const std::optional<std::string>& file = m_mapFiles.at(pszPath);
    if (!file) {
        errno = ENOENT;
        return -1;
    }
    // A longer file is cut to the buffer without an error: 10 bytes read into 4 return 4. No null
    // is added, and each call starts at the beginning of the file again.
    size_t cbCopy = std::min(cb, file->size());
    memcpy(pBuffer, file->data(), cbCopy);
    return static_cast<ssize_t>(cbCopy);
}

int CFakePosixCalls::Access(const char* pszPath, int nMode) {
    if (nMode != W_OK) ADD_FAILURE() << "access of " << pszPath << " for " << nMode;
    if (!Answers("access", pszPath, m_mapAccess)) return -1;
    // The scripted value goes straight into errno, and 0 there means that access is allowed.
    errno = m_mapAccess.at(pszPath);
    return errno == 0 ? 0 : -1;
}

// The directory opened for an ioctl: an open that m_mapOpenErrors fails.
bool CFakePosixCalls::OpensForAnIoctl(const char* pszPath) {
    // An open is logged only when it fails; one that succeeds leaves just the entry of the ioctl
    // that follows.
    auto itOpen = m_mapOpenErrors.find(pszPath);
    if (itOpen == m_mapOpenErrors.end()) return true;
    m_vecCalls.push_back(std::string("open ") + pszPath);
    errno = itOpen->second;
    return false;
}

int CFakePosixCalls::GetInodeFlags(const char* pszDir, unsigned int& rFlags) {
    // The open comes first, as it does for a real ioctl: when it fails, "getflags" is not logged
    // and m_mapInodeFlags needs no entry.
    if (!OpensForAnIoctl(pszDir) || !Answers("getflags", pszDir, m_mapInodeFlags)) return -1;
    const std::optional<unsigned int>& flags = m_mapInodeFlags.at(pszDir);
    if (!flags) {
        errno = EACCES;  // a directory the caller cannot open
        return -1;
    }
    rFlags = *flags;
    return 0;
}

// Turns the descriptor back into its path and answers as for that path, so both ways share one
// script and log the same "getflags". A descriptor that is not open fails with the EBADF of
// OpenPath.
int CFakePosixCalls::GetOpenInodeFlags(int nFd, unsigned int& rFlags) {
    const char* pszPath = OpenPath(nFd);
    return pszPath != nullptr ? GetInodeFlags(pszPath, rFlags) : -1;
}

// Gives a pointer into the map, or null with errno set. The size hint and the geometry both pass
// here, so the log shows "xfs" for either.
const XfsAnswer* CFakePosixCalls::XfsOf(const char* pszDir) {
    if (!OpensForAnIoctl(pszDir) || !Answers("xfs", pszDir, m_mapXfs)) return nullptr;
    return &m_mapXfs.at(pszDir);
}

int CFakePosixCalls::GetExtentSizeHint(const char* pszDir, uint32_t& rFlags,
                                       uint32_t& rExtentSize) {
    const XfsAnswer* pAnswer = XfsOf(pszDir);
    if (pAnswer == nullptr) return -1;
    if (!pAnswer->hint) {
        errno = EACCES;
        return -1;
    }
    rFlags = pAnswer->hint->nFlags;
    rExtentSize = pAnswer->hint->nExtentSize;
    return 0;
}

int CFakePosixCalls::GetXfsGeometry(const char* pszDir, CXfsGeometry& rGeometry) {
    const XfsAnswer* pAnswer = XfsOf(pszDir);
    if (pAnswer == nullptr) return -1;
    if (!pAnswer->geometry) {
        errno = EACCES;
        return -1;
    }
    rGeometry = {pAnswer->geometry->nBlockSize, pAnswer->geometry->nInodeSize,
                 pAnswer->geometry->nAgBlocks};
    return 0;
}

const BtrfsAnswer* CFakePosixCalls::BtrfsOf(const char* pszDir) {
    if (!OpensForAnIoctl(pszDir) || !Answers("btrfs", pszDir, m_mapBtrfs)) return nullptr;
    const BtrfsAnswer& answer = m_mapBtrfs.at(pszDir);
    // Checked after Answers, so this failure is logged as "btrfs", while one from m_mapOpenErrors
    // is logged as "open".
    if (answer.nOpenErrno != 0) {
        errno = answer.nOpenErrno;
        return nullptr;
    }
    return &answer;
}

int CFakePosixCalls::GetBtrfsFileSystem(const char* pszDir, CBtrfsFileSystem& rFileSystem) {
    const BtrfsAnswer* pAnswer = BtrfsOf(pszDir);
    if (pAnswer == nullptr) return -1;
    memcpy(rFileSystem.m_abFsid, pAnswer->abFsid, sizeof rFileSystem.m_abFsid);
    // The highest id, not the number of devices present: with a device, a gap and a device it is
    // 3, and asking for id 2 then gives ENODEV.
    rFileSystem.m_nMaxDeviceId = pAnswer->vecDevices.size();
    rFileSystem.m_nNodeSize = pAnswer->nNodeSize;
    rFileSystem.m_nSectorSize = pAnswer->nSectorSize;
    return 0;
}

int CFakePosixCalls::GetBtrfsDevice(const char* pszDir, uint64_t nDeviceId, CBtrfsDevice& rDevice) {
    const BtrfsAnswer* pAnswer = BtrfsOf(pszDir);
    if (pAnswer == nullptr) return -1;
    // Ids start at 1 and the vector at 0. The test for 0 must come first, since 0 - 1 would wrap
    // to a huge index.
    if (nDeviceId == 0 || nDeviceId > pAnswer->vecDevices.size() ||
        !pAnswer->vecDevices[nDeviceId - 1]) {
        errno = ENODEV;
        return -1;
    }
    const BtrfsDevice& device = *pAnswer->vecDevices[nDeviceId - 1];
    rDevice = {device.nTotal, device.nUsed, !device.bMissing};
    return 0;
}

int CFakePosixCalls::GetBtrfsChunkKinds(const char* pszDir, CBtrfsChunkKinds& rKinds) {
    const BtrfsAnswer* pAnswer = BtrfsOf(pszDir);
    if (pAnswer == nullptr) return -1;
    if (!pAnswer->vecSpaces) {
        errno = EFAULT;
        return -1;
    }
    // Kinds past the bound are dropped without an error. The default script gives three, with the
    // flags 1, 34 and 36.
    rKinds.m_nCount = std::min(pAnswer->vecSpaces->size(), BTRFS_MAX_CHUNK_KINDS);
    for (size_t i = 0; i < rKinds.m_nCount; ++i)
        rKinds.m_anFlags[i] = (*pAnswer->vecSpaces)[i].nFlags;
    return 0;
}

int CFakePosixCalls::GetBtrfsSubvolume(const char* pszDir, CBtrfsSubvolume& rSubvolume) {
    const BtrfsAnswer* pAnswer = BtrfsOf(pszDir);
    if (pAnswer == nullptr) return -1;
    // Only -1 is a failure; 0 and 1 both go on to fill the answer.
    if (pAnswer->nSubvolResult == -1) {
        errno = EPERM;
        return -1;
    }
    rSubvolume = {pAnswer->nTreeId, (pAnswer->nSubvolFlags & LINUX_BTRFS_ROOT_SUBVOL_RDONLY) != 0};
    return 0;
}

// A closed slot is empty, so one that still holds a path was not closed. A copy of the fake has
// its own slots and queue and is checked for itself.
CFakePosixCalls::~CFakePosixCalls() {
    for (const std::optional<std::string>& path : m_vecOpen) {
        EXPECT_FALSE(path) << "a directory left open: " << *path;
    }
    EXPECT_TRUE(m_queDatagrams.empty())
        << m_queDatagrams.size() << " datagram answers not asked for";
}

int CFakePosixCalls::OpenDirectory(const char* pszPath) {
    // A directory can be opened once stat is scripted for it; there is no separate map of what
    // opens. Answers has logged the open already, so the error below adds no entry.
    if (!Answers("open", pszPath, m_mapStat)) return -1;
    auto itError = m_mapOpenErrors.find(pszPath);
    if (itError != m_mapOpenErrors.end()) {
        errno = itError->second;
        return -1;
    }
    m_vecOpen.push_back(std::string(pszPath));
    // The first directory is 1000, the second 1001. Slots are not reused, so a closed number stays
    // invalid even after later opens.
    return FIRST_FD + static_cast<int>(m_vecOpen.size()) - 1;
}

const char* CFakePosixCalls::OpenPath(int nFd) {
    size_t nIndex = static_cast<size_t>(nFd - FIRST_FD);
    // A number below FIRST_FD makes a wrapped index, which is why it is refused before the slot is
    // read.
    if (nFd < FIRST_FD || nIndex >= m_vecOpen.size() || !m_vecOpen[nIndex]) {
        ADD_FAILURE() << "no open directory " << nFd;
        errno = EBADF;
        return nullptr;
    }
    // Points into the slot's own string: it holds until the slot is emptied or another open makes
    // the vector grow.
    return m_vecOpen[nIndex]->c_str();
}

void CFakePosixCalls::CloseDirectory(int nFd) {
    const char* pszPath = OpenPath(nFd);
    if (pszPath == nullptr) return;
    // The path must be logged before the slot is reset, which destroys the string it points to.
    m_vecCalls.push_back(std::string("close ") + pszPath);
    m_vecOpen[static_cast<size_t>(nFd - FIRST_FD)].reset();
}

int CFakePosixCalls::QuotactlOpenDirectory(int nFd, unsigned int nCommand, unsigned int nId,
                                           void* pArg) {
    const char* pszPath = OpenPath(nFd);
    if (pszPath == nullptr) return -1;
    // A kernel without the call fails before any script is read, so m_mapDirectoryQuotas needs no
    // entry; the call is logged by hand because Answers is skipped.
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
    // Looked up by the name of the block device, not by a directory, in a map apart from that of
    // quotactl_fd.
    if (!Answers("quotactl", pszDevice, m_mapDeviceQuotas)) return -1;
    return AnswerQuota(m_mapDeviceQuotas.at(pszDevice), nCommand, nId, pArg);
}

int CFakePosixCalls::AnswerQuota(const QuotaAnswer& answer, unsigned int nCommand, unsigned int nId,
                                 void* pArg) {
    if (answer.nErrno != 0) {
        errno = answer.nErrno;
        return -1;
    }
    // A command carries the quota type in its low 8 bits and the operation above them.
    int nType = static_cast<int>(nCommand & 0xFF);
    if (nCommand == LinuxQuotaCommand(LINUX_Q_XGETQSTATV, LINUX_USRQUOTA)) {
        auto* pState = static_cast<LinuxQuotaState*>(pArg);
        // The version is input: the caller has to set it in the structure before asking, or gets
        // EINVAL.
        if (pState->qs_version != LINUX_FS_QSTATV_VERSION1) {
            errno = EINVAL;
            return -1;
        }
        // Fails just the question of what is enforced; the figures of the user and group can still
        // be answered.
        if (answer.nStateErrno != 0) {
            errno = answer.nStateErrno;
            return -1;
        }
        pState->qs_flags = answer.nEnforced;
        return 0;
    }
    // What is left must ask for one quota's figures, of a user or a group. A project quota, the
    // type after the group's, counts as unexpected.
    if ((nCommand >> 8) != LINUX_Q_XGETQUOTA || nType > LINUX_GRPQUOTA) {
        ADD_FAILURE() << "unexpected quota command " << nCommand;
        errno = EINVAL;
        return -1;
    }
    const std::optional<LinuxDiskQuota>& quota =
        nType == LINUX_USRQUOTA ? answer.user : answer.group;
    // Tested before the id, so a type that is off gives ESRCH whichever id was asked for.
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
    // The last byte is left out of the copy and is zero from the reset above, so a release that is
    // too long is cut but still terminated.
    strncpy(pName->release, m_strRelease.c_str(), sizeof pName->release - 1);
    return 0;
}

void CFakePosixCalls::GetEffectiveIds(uid_t& rUid, gid_t& rGid) {
    rUid = m_nUid;
    rGid = m_nGid;
}

// Wall-clock seconds, apart from m_tsNow: a poll that takes time does not move them.
int64_t CFakePosixCalls::GetTime() { return m_nTime; }

ssize_t CFakePosixCalls::Write(int nFd, const void* pBuffer, size_t cb) {
    if (!m_write || nFd != STDERR_FILENO) {
        ADD_FAILURE() << "unscripted write to " << nFd;
        errno = EBADF;
        return -1;
    }
    ++m_write->nCalls;
    // With a null set this changes nothing and just reads the thread's real mask, so a test can
    // see which signals were blocked during the write.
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
            // Set after the signal is raised, since a handler that runs in raise could change
            // errno.
            errno = step.nErrno;
            return -1;
        }
        // A step is an upper bound: 5 makes a short write of 12 bytes, while 100 still takes 12.
        if (step.cbTake < cbTake) cbTake = step.cbTake;
    }
    m_write->strTaken.append(static_cast<const char*>(pBuffer), cbTake);
    return static_cast<ssize_t>(cbTake);
}

namespace {

void Advance(struct timespec& rNow, long nMs) {
    rNow.tv_sec += nMs / 1000;
    rNow.tv_nsec += (nMs % 1000) * 1000000L;
    // One carry is enough, as both parts are under a second. From 1000 s and 999000000 ns, 2500 ms
    // give 1002 s and 1499000000 ns, which become 1003 s and 499000000 ns.
    if (rNow.tv_nsec >= 1000000000L) {
        rNow.tv_nsec -= 1000000000L;
        ++rNow.tv_sec;
    }
}

}  // namespace

// poll of standard error as its steps say; a pause (no descriptor) takes its
// whole timeout. A poll without a bound would wait on a reader for ever.
int CFakePosixCalls::Poll(struct pollfd* pPollFds, nfds_t nFds, int nTimeoutMs) {
    if (!m_write) {
        ADD_FAILURE() << "unscripted poll";
        errno = EINVAL;
        return -1;
    }
    // Kept before the checks, so a poll without a bound is recorded too.
    m_write->vecPollTimeouts.push_back(nTimeoutMs);
    if (nTimeoutMs < 0) {
        ADD_FAILURE() << "poll without a bound";
        errno = EINVAL;
        return -1;
    }
    if (nFds == 0) {
        Advance(m_tsNow, nTimeoutMs);
        return 0;
    }
    PollStep step = {0, true};
    if (!m_write->quePolls.empty()) {
        step = m_write->quePolls.front();
        m_write->quePolls.pop_front();
    }
    // A step of 300 ms under a timeout of 200 moves the clock by 200 and reports no room. It is
    // used up all the same: the other 100 ms do not carry over to the next poll. A step of exactly
    // the timeout still finds room.
    if (!step.bRoom || step.nTakesMs > nTimeoutMs) {
        Advance(m_tsNow, nTimeoutMs);
        return 0;
    }
    Advance(m_tsNow, step.nTakesMs);
    pPollFds[0].revents = POLLOUT;
    return 1;
}

void CFakePosixCalls::GetMonotonicTime(struct timespec* pNow) { *pNow = m_tsNow; }

ssize_t CFakePosixCalls::ExchangeDatagram(const CDatagramPeer& peer, const void* pRequest,
                                          size_t cbRequest, void* pReply, size_t cbReply,
                                          const struct timespec& tsDeadline) {
    const auto* pbRequest = static_cast<const uint8_t*>(pRequest);
    // The request is copied, so the caller may reuse its buffer, and it is recorded even when no
    // answer is scripted.
    m_vecDatagramsSent.push_back({peer, {pbRequest, pbRequest + cbRequest}, tsDeadline});
    if (m_queDatagrams.empty()) {
        ADD_FAILURE() << "unscripted datagram exchange";
        errno = ENETUNREACH;
        return -1;
    }
    DatagramStep step = m_queDatagrams.front();
    m_queDatagrams.pop_front();
    if (step.nErrno != 0) {
        // A timeout has waited until the deadline, so the clock jumps there; a caller that works
        // out its remaining time then finds none.
        if (step.nErrno == ETIMEDOUT) m_tsNow = tsDeadline;
        errno = step.nErrno;
        return -1;
    }
    // The xid is the first 4 bytes of the request, put before the scripted bytes. A shorter
    // request gives as many as it has.
    std::vector<uint8_t> vecReply(pbRequest, pbRequest + (cbRequest < 4 ? cbRequest : 4));
    // Flipping one bit is sure to differ from the request's xid, whatever it was: a first byte of
    // 0x12 becomes 0x92.
    if (step.bWrongXid && !vecReply.empty()) vecReply[0] ^= 0x80;
    vecReply.insert(vecReply.end(), step.vecReply.begin(), step.vecReply.end());
    // A reply longer than the buffer is cut, as a datagram is: 4 + 24 bytes into 16 return 16.
    size_t cb = vecReply.size() < cbReply ? vecReply.size() : cbReply;
    memcpy(pReply, vecReply.data(), cb);
    return static_cast<ssize_t>(cb);
}

int CFakePosixCalls::SigProcMask(int nHow, const sigset_t* pSet, sigset_t* pOld) {
    if (m_pSignals == nullptr) {
        ADD_FAILURE() << "unscripted sigprocmask";
        errno = EINVAL;
        return -1;
    }
    // Recorded only for a blocking call and while a write script exists; the call is passed on
    // either way.
    if (nHow == SIG_BLOCK && pSet != nullptr && m_write) m_write->vecBlockedSets.push_back(*pSet);
    return m_pSignals->SigProcMask(nHow, pSet, pOld);
}

int CFakePosixCalls::SigPending(sigset_t* pSet) {
    if (m_pSignals == nullptr) {
        ADD_FAILURE() << "unscripted sigpending";
        errno = EINVAL;
        return -1;
    }
    return m_pSignals->SigPending(pSet);
}

int CFakePosixCalls::SigTimedWait(const sigset_t* pSet, siginfo_t* pInfo,
                                  const struct timespec* pTimeout) {
    // A null timeout, which waits without a bound, is kept as -1 and -1 so that it differs from
    // any real one.
    m_vecSigWaitTimeouts.push_back(pTimeout != nullptr ? *pTimeout : timespec{-1, -1});
    if (m_pSignals == nullptr) {
        ADD_FAILURE() << "unscripted sigtimedwait";
        errno = EAGAIN;
        return -1;
    }
    return m_pSignals->SigTimedWait(pSet, pInfo, pTimeout);
}
