// A small FUSE file system for the end-to-end script: a root directory with two
// subdirectories, answering as a real file system can but tmpfs cannot.
// Usage:
//   test_fs quota MOUNTPOINT   "big" and "small": statfs answers per directory
//                              (as directory quotas do), 1 TiB free in "big"
//                              and 1,228,800 bytes free in "small"
//   test_fs eio MOUNTPOINT     "a" and "b": 3 MiB free in each, but getattr of
//                              either fails with EIO, so stat fails while
//                              statvfs works
// Runs in the foreground, writes "ready" to standard output once mounted, and
// serves until the file system is unmounted or the process gets SIGTERM, SIGINT
// or SIGHUP (then it unmounts itself). It gets SIGTERM when its parent ends, so
// that it never outlives the script that started it.
#define FUSE_USE_VERSION 31

#include <errno.h>
#include <fuse_lowlevel.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const fuse_ino_t ROOT_INO = FUSE_ROOT_ID;
const fuse_ino_t FIRST_INO = 2;
const fuse_ino_t SECOND_INO = 3;
const unsigned long BLOCK_SIZE = 4096;

struct SMode {
    const char* pszName;
    const char* pszFirst;
    const char* pszSecond;
    bool bGetattrFails;
    unsigned long nFirstFreeBlocks;
    unsigned long nSecondFreeBlocks;
};

const SMode MODES[] = {
    {"quota", "big", "small", false, 1ul << 28, 300},
    {"eio", "a", "b", true, 768, 768},
};

const SMode* g_pMode = nullptr;

void FillDirectoryAttr(fuse_ino_t ino, struct stat& rAttr) {
    memset(&rAttr, 0, sizeof rAttr);
    rAttr.st_ino = ino;
    rAttr.st_mode = S_IFDIR | 0755;
    rAttr.st_nlink = ino == ROOT_INO ? 4 : 2;
}

// Entries and attributes are never cached by the kernel: every stat and every
// path walk asks again, so each answer is this file system's own.
void Lookup(fuse_req_t req, fuse_ino_t parent, const char* pszName) {
    fuse_ino_t ino = 0;
    if (parent == ROOT_INO && strcmp(pszName, g_pMode->pszFirst) == 0) ino = FIRST_INO;
    if (parent == ROOT_INO && strcmp(pszName, g_pMode->pszSecond) == 0) ino = SECOND_INO;
    if (ino == 0) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    struct fuse_entry_param entry;
    memset(&entry, 0, sizeof entry);
    entry.ino = ino;
    entry.attr_timeout = 0;
    entry.entry_timeout = 0;
    FillDirectoryAttr(ino, entry.attr);
    fuse_reply_entry(req, &entry);
}

void Getattr(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* /*pInfo*/) {
    if (ino != ROOT_INO && g_pMode->bGetattrFails) {
        fuse_reply_err(req, EIO);
        return;
    }
    struct stat attr;
    FillDirectoryAttr(ino, attr);
    fuse_reply_attr(req, &attr, 0);
}

void Statfs(fuse_req_t req, fuse_ino_t ino) {
    unsigned long nFree =
        ino == SECOND_INO ? g_pMode->nSecondFreeBlocks : g_pMode->nFirstFreeBlocks;
    struct statvfs st;
    memset(&st, 0, sizeof st);
    st.f_bsize = BLOCK_SIZE;
    st.f_frsize = BLOCK_SIZE;
    st.f_blocks = 1ul << 29;
    st.f_bfree = nFree;
    st.f_bavail = nFree;
    st.f_namemax = 255;
    fuse_reply_statfs(req, &st);
}

}  // namespace

int main(int nArgc, char** ppszArgv) {
    for (const SMode& rMode : MODES) {
        if (nArgc == 3 && strcmp(ppszArgv[1], rMode.pszName) == 0) g_pMode = &rMode;
    }
    if (g_pMode == nullptr) {
        fprintf(stderr, "usage: test_fs quota|eio MOUNTPOINT\n");
        return 2;
    }
    // Ends with the script that started it (the parent may already be gone).
    pid_t pidParent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != pidParent) return 1;

    struct fuse_lowlevel_ops ops;
    memset(&ops, 0, sizeof ops);
    ops.lookup = Lookup;
    ops.getattr = Getattr;
    ops.statfs = Statfs;

    char* arrArgs[] = {ppszArgv[0], nullptr};
    struct fuse_args args = FUSE_ARGS_INIT(1, arrArgs);
    struct fuse_session* pSession = fuse_session_new(&args, &ops, sizeof ops, nullptr);
    if (pSession == nullptr) {
        fuse_opt_free_args(&args);
        return 1;
    }
    int nStatus = 1;
    if (fuse_set_signal_handlers(pSession) == 0) {
        if (fuse_session_mount(pSession, ppszArgv[2]) == 0) {
            printf("ready\n");
            fflush(stdout);
            nStatus = fuse_session_loop(pSession) == 0 ? 0 : 1;
            fuse_session_unmount(pSession);
        }
        fuse_remove_signal_handlers(pSession);
    }
    fuse_session_destroy(pSession);
    fuse_opt_free_args(&args);
    return nStatus;
}
