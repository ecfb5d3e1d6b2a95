// Runs a program with its standard error on a pipe in a given state, for the
// end-to-end script. Usage:
//   stderr_pipe broken PROGRAM ARG...      the pipe's reader is gone
//   stderr_pipe full MS PROGRAM ARG...     a non-blocking pipe with 64 bytes
//                                          free, drained MS milliseconds after
//                                          the start (-1: only after the exit)
//   stderr_pipe blocked PROGRAM ARG...     a blocking pipe filled to the last
//                                          byte, whose reader never reads
// For "full", writes to standard output what reached the pipe after the
// filling; for "blocked", how long the program ran. Exits with the program's
// status, or 128 plus the signal that ended it; for "blocked", a program still
// running after BLOCKED_LIMIT_MS is killed and the exit status is 124.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

const int FREE_BYTES = 64;
const long BLOCKED_LIMIT_MS = 5000;
const int STILL_RUNNING = 124;

pid_t Start(char** ppszArgv, int fdStderr) {
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fdStderr, STDERR_FILENO);
        execv(ppszArgv[0], ppszArgv);
        _exit(127);
    }
    return pid;
}

int StatusOf(pid_t pid) {
    int nStatus = 0;
    while (waitpid(pid, &nStatus, 0) < 0) {
    }
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
}

int Broken(char** ppszArgv) {
    int arrFds[2];
    if (pipe(arrFds) != 0) return 200;
    close(arrFds[0]);
    pid_t pid = Start(ppszArgv, arrFds[1]);
    close(arrFds[1]);
    return StatusOf(pid);
}

// Reads everything until end of file into strData.
void ReadAll(int fd, std::string& strData) {
    int nFlags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, nFlags & ~O_NONBLOCK);
    char arrBuffer[4096];
    ssize_t nRead;
    while ((nRead = read(fd, arrBuffer, sizeof arrBuffer)) != 0) {
        if (nRead > 0) strData.append(arrBuffer, static_cast<size_t>(nRead));
    }
}

int NearlyFull(int nDrainMs, char** ppszArgv) {
    int arrFds[2];
    if (pipe(arrFds) != 0) return 200;
    int nCapacity = fcntl(arrFds[1], F_GETPIPE_SZ);
    if (nCapacity <= FREE_BYTES) return 201;
    fcntl(arrFds[1], F_SETFL, fcntl(arrFds[1], F_GETFL) | O_NONBLOCK);
    std::string strFill(static_cast<size_t>(nCapacity - FREE_BYTES), 'f');
    if (write(arrFds[1], strFill.data(), strFill.size()) != static_cast<ssize_t>(strFill.size()))
        return 202;

    pid_t pid = Start(ppszArgv, arrFds[1]);
    close(arrFds[1]);
    if (nDrainMs >= 0) poll(nullptr, 0, nDrainMs);
    int nStatus = nDrainMs >= 0 ? 0 : StatusOf(pid);
    std::string strData;
    ReadAll(arrFds[0], strData);
    if (nDrainMs >= 0) nStatus = StatusOf(pid);
    if (strData.compare(0, strFill.size(), strFill) != 0) return 203;
    fwrite(strData.data() + strFill.size(), 1, strData.size() - strFill.size(), stdout);
    return nStatus;
}

long ElapsedMilliseconds(const struct timespec& tsStart) {
    struct timespec tsNow;
    clock_gettime(CLOCK_MONOTONIC, &tsNow);
    return (tsNow.tv_sec - tsStart.tv_sec) * 1000L + (tsNow.tv_nsec - tsStart.tv_nsec) / 1000000L;
}

// Fills the pipe until not one more byte fits, then makes it blocking again:
// a write to it then waits for a reader, here forever.
int Blocked(char** ppszArgv) {
    int arrFds[2];
    if (pipe(arrFds) != 0) return 200;
    int nFlags = fcntl(arrFds[1], F_GETFL);
    fcntl(arrFds[1], F_SETFL, nFlags | O_NONBLOCK);
    char arrChunk[4096];
    memset(arrChunk, 'f', sizeof arrChunk);
    while (write(arrFds[1], arrChunk, sizeof arrChunk) > 0) {
    }
    while (write(arrFds[1], arrChunk, 1) > 0) {
    }
    if (errno != EAGAIN) return 202;
    fcntl(arrFds[1], F_SETFL, nFlags);

    struct timespec tsStart;
    clock_gettime(CLOCK_MONOTONIC, &tsStart);
    pid_t pid = Start(ppszArgv, arrFds[1]);
    close(arrFds[1]);
    int nStatus = 0;
    pid_t pidDone = 0;
    while ((pidDone = waitpid(pid, &nStatus, WNOHANG)) == 0 &&
           ElapsedMilliseconds(tsStart) < BLOCKED_LIMIT_MS) {
        poll(nullptr, 0, 10);
    }
    long nElapsedMs = ElapsedMilliseconds(tsStart);
    if (pidDone != pid) {
        kill(pid, SIGKILL);
        StatusOf(pid);
        printf("still running after %ld ms\n", nElapsedMs);
        return STILL_RUNNING;
    }
    printf("ended after %ld ms\n", nElapsedMs);
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
}

}  // namespace

int main(int nArgc, char** ppszArgv) {
    if (nArgc >= 3 && strcmp(ppszArgv[1], "broken") == 0) return Broken(ppszArgv + 2);
    if (nArgc >= 4 && strcmp(ppszArgv[1], "full") == 0)
        return NearlyFull(atoi(ppszArgv[2]), ppszArgv + 3);
    if (nArgc >= 3 && strcmp(ppszArgv[1], "blocked") == 0) return Blocked(ppszArgv + 2);
    fprintf(stderr,
            "usage: stderr_pipe broken PROGRAM ARG... | full MS PROGRAM ARG... | blocked "
            "PROGRAM ARG...\n");
    return 2;
}
