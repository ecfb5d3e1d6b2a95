// The calls to the system as the C library and the kernel answer them
// (PosixLibraryCalls), on this machine.
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "posix/PosixCalls.h"

namespace {

// With standard input closed, the next descriptor opened is 0: a file or
// directory that the calls open gets it, and it is no failure.
TEST(PosixLibraryCallsTest, Descriptor0IsADescriptorLikeAnyOther) {
    CPosixCalls& rCalls = PosixLibraryCalls();
    char achOpen[64], achClosed[64];
    unsigned int nFlagsOpen = 0, nFlagsClosed = 0;
    ssize_t cbOpen = rCalls.ReadFile("/proc/self/stat", achOpen, sizeof achOpen);
    int nIoctlOpen = rCalls.GetInodeFlags("/", nFlagsOpen);
    int nErrnoOpen = errno;

    int nSaved = dup(STDIN_FILENO);
    ASSERT_GE(nSaved, 0);
    ASSERT_EQ(close(STDIN_FILENO), 0);
    ssize_t cbClosed = rCalls.ReadFile("/proc/self/stat", achClosed, sizeof achClosed);
    int nIoctlClosed = rCalls.GetInodeFlags("/", nFlagsClosed);
    int nErrnoClosed = errno;
    // Descriptor 0 was given back: the next open gets it again.
    int nNext = dup(nSaved);
    ASSERT_EQ(dup2(nSaved, STDIN_FILENO), STDIN_FILENO);
    close(nSaved);
    if (nNext != STDIN_FILENO) close(nNext);

    EXPECT_EQ(cbClosed, cbOpen);
    EXPECT_GT(cbClosed, 0);
    EXPECT_EQ(nIoctlClosed, nIoctlOpen);
    if (nIoctlOpen != 0) {
        EXPECT_EQ(nErrnoClosed, nErrnoOpen);
    } else {
        EXPECT_EQ(nFlagsClosed, nFlagsOpen);
    }
    EXPECT_EQ(nNext, STDIN_FILENO) << "a call kept descriptor 0 open";
}

// A UDP socket of the test's own on 127.0.0.1 that hears the exchange's
// datagrams and answers the second: the request is sent twice, and the
// answer to the one sent again is taken.
class DatagramPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_nFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(m_nFd, 0);
        struct sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(m_nFd, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
        socklen_t cb = sizeof address;
        ASSERT_EQ(getsockname(m_nFd, reinterpret_cast<struct sockaddr*>(&address), &cb), 0);
        m_peer = {{127, 0, 0, 1}, 4, ntohs(address.sin_port)};
        // Nothing waits longer than the exchange's deadline and a little.
        struct timeval tv = {4, 0};
        setsockopt(m_nFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    void TearDown() override {
        if (m_nFd >= 0) close(m_nFd);
    }
    struct timespec DeadlineIn(long nMs) {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        ts.tv_sec += nMs / 1000;
        ts.tv_nsec += (nMs % 1000) * 1000000;
        ts.tv_sec += ts.tv_nsec / 1000000000;
        ts.tv_nsec %= 1000000000;
        return ts;
    }

    int m_nFd = -1;
    CDatagramPeer m_peer = {};
};

TEST_F(DatagramPeerTest, TheRequestIsSentOnceMoreAndTheAnswerTaken) {
    std::string strHeard;
    std::thread server([&] {
        char ach[64];
        struct sockaddr_in from = {};
        socklen_t cb = sizeof from;
        for (int i = 0; i < 2; ++i) {
            ssize_t n =
                recvfrom(m_nFd, ach, sizeof ach, 0, reinterpret_cast<struct sockaddr*>(&from), &cb);
            if (n < 0) return;
            strHeard.append(ach, static_cast<size_t>(n)).append("|");
        }
        sendto(m_nFd, "answer", 6, 0, reinterpret_cast<struct sockaddr*>(&from), cb);
    });
    char achReply[4] = {};
    ssize_t n = PosixLibraryCalls().ExchangeDatagram(m_peer, "ask", 3, achReply, sizeof achReply,
                                                     DeadlineIn(1000));
    server.join();
    EXPECT_EQ(strHeard, "ask|ask|");
    ASSERT_EQ(n, 4) << errno;  // cut at the buffer
    EXPECT_EQ(std::string(achReply, 4), "answ");
}

TEST_F(DatagramPeerTest, NoAnswerByTheDeadlineIsATimeoutAndNoServiceARefusal) {
    char achReply[16];
    errno = 0;
    EXPECT_EQ(PosixLibraryCalls().ExchangeDatagram(m_peer, "ask", 3, achReply, sizeof achReply,
                                                   DeadlineIn(200)),
              -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    char ach[8];
    EXPECT_EQ(recv(m_nFd, ach, sizeof ach, MSG_DONTWAIT), 3);
    EXPECT_EQ(recv(m_nFd, ach, sizeof ach, MSG_DONTWAIT), 3);
    // Closed: the kernel answers the datagram with "port unreachable".
    close(m_nFd);
    m_nFd = -1;
    EXPECT_EQ(PosixLibraryCalls().ExchangeDatagram(m_peer, "ask", 3, achReply, sizeof achReply,
                                                   DeadlineIn(2000)),
              -1);
    EXPECT_EQ(errno, ECONNREFUSED);
}

}  // namespace
