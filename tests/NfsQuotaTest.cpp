// The caller's quotas on an NFS server, as the Linux answer asks the
// server's rquota service over the scripted fake: where the server is (the
// mount's addr= option and source), the calls as they go out (portmapper,
// then version 2 for the user and the group a new file gets, version 1 where
// version 2 is refused), and every kind of answer the replies can give.
#include <errno.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PosixSeamFixture.h"
#include "posix/FileRoom.h"
#include "posix/NfsQuota.h"

namespace {

const unsigned long NFS = LINUX_NFS_SUPER_MAGIC;
const char* const DIR = "/mnt/nfs/w";
const uint32_t RQUOTAD_PORT = 875;

std::vector<uint8_t> Words(std::initializer_list<uint32_t> listWords) {
    std::vector<uint8_t> vec;
    for (uint32_t nWord : listWords) {
        for (int nShift = 24; nShift >= 0; nShift -= 8) vec.push_back(uint8_t(nWord >> nShift));
    }
    return vec;
}
std::vector<uint32_t> WordsOf(const std::vector<uint8_t>& vec) {
    std::vector<uint32_t> vecWords;
    for (size_t i = 0; i + 4 <= vec.size(); i += 4) {
        vecWords.push_back(uint32_t(vec[i]) << 24 | uint32_t(vec[i + 1]) << 16 |
                           uint32_t(vec[i + 2]) << 8 | vec[i + 3]);
    }
    return vecWords;
}

// A reply after its xid: accepted, AUTH_NONE's empty verifier, success, the
// results.
DatagramStep Accepted(std::initializer_list<uint32_t> listResults) {
    std::vector<uint8_t> vec = Words({1, 0, 0, 0, 0});
    std::vector<uint8_t> vecResults = Words(listResults);
    vec.insert(vec.end(), vecResults.begin(), vecResults.end());
    return {vec};
}
const DatagramStep PORT = Accepted({RQUOTAD_PORT});
// rpcbind's answer to GETADDR: a universal address, an XDR string.
DatagramStep Address(const std::string& strAddress) {
    DatagramStep step = Accepted({uint32_t(strAddress.size())});
    step.vecReply.insert(step.vecReply.end(), strAddress.begin(), strAddress.end());
    step.vecReply.resize((step.vecReply.size() + 3) & ~size_t{3});
    return step;
}
const DatagramStep PORT6 = Address("::1.3.107");  // 875
// Q_OK with struct rquota: block size 1024, active, and the figures.
struct Rquota {
    uint32_t nHard, nSoft, nUsed, nFileHard, nFileSoft, nFiles, nTimeLeft, nFileTimeLeft;
    uint32_t nBlockSize = 1024;
    uint32_t bActive = 1;
};
DatagramStep Quota(const Rquota& q) {
    return Accepted({1, q.nBlockSize, q.bActive, q.nHard, q.nSoft, q.nUsed, q.nFileHard,
                     q.nFileSoft, q.nFiles, q.nTimeLeft, q.nFileTimeLeft});
}
const DatagramStep NOQUOTA = Accepted({2});
const DatagramStep EPERM_ = Accepted({3});
const DatagramStep NO_ANSWER = {{}, ETIMEDOUT};
const uint32_t OVER = uint32_t(-5);  // a grace period that ended 5 s ago

class NfsQuotaTest : public PosixSeamTest {
protected:
    // An NFS directory of 1 GB free whose mount names its server so.
    void ScriptNfs(
        const std::string& strSource = "127.0.0.1:/srv/nfs",
        const std::string& strOptions = "rw,vers=4.2,clientaddr=127.0.0.1,addr=127.0.0.1") {
        struct statvfs st = Figures(1000000, 250000);
        st.f_bsize = st.f_frsize = 131072;
        st.f_bavail = st.f_bfree = 7630;  // 1 GB in the client's blocks
        ScriptDirectory(DIR, st, NFS);
        m_calls.m_mapMountIds[DIR] = 40;
        m_calls.m_mapFiles["/proc/self/mountinfo"] =
            "40 1 0:50 / /mnt/nfs rw,relatime - nfs4 " + strSource + " " + strOptions + "\n";
    }
    // The room without any quota: the client's free blocks.
    uint64_t FileSystemRoom() { return LargestFileIn({NFS, 131072}, uint64_t(7630) * 131072); }
};

TEST_F(NfsQuotaTest, TheAnswersBoundTheRoomAsTheServerEnforcesThem) {
    // PROG_MISMATCH: versions 1 to 1 only.
    const DatagramStep REFUSED = {Words({1, 0, 0, 0, 2, 1, 1})};
    const struct {
        const char* pszWhat;
        std::vector<DatagramStep> vecSteps;
        uint64_t nQuotaBytes;  // what the quotas leave; MAX64: nothing bounds
    } arrCases[] = {
        {"a user hard limit, some used",
         {PORT, Quota({20000, 20000, 1000, 0, 0, 5}), NOQUOTA},
         19000 * 1024},
        {"the group's limit the smaller",
         {PORT, Quota({0, 0, 0}), Quota({5000, 0, 10})},
         4990 * 1024},
        {"figures in blocks of 4 KiB",
         {PORT, Quota({5000, 0, 1000, 0, 0, 0, 0, 0, 4096}), NOQUOTA},
         4000 * 4096},
        {"a soft limit passed, its grace over",
         {PORT, Quota({40000, 10000, 12000, 0, 0, 0, OVER}), NOQUOTA},
         0},
        {"a soft limit passed, its grace running",
         {PORT, Quota({40000, 10000, 12000, 0, 0, 0, 3600}), NOQUOTA},
         28000 * 1024},
        {"a soft limit reached, its timer not begun",
         {PORT, Quota({40000, 10000, 10000}), NOQUOTA},
         30000 * 1024},
        {"no inode left", {PORT, Quota({40000, 0, 0, 3, 3, 3}), NOQUOTA}, 0},
        {"the inode soft limit passed, its grace over",
         {PORT, NOQUOTA, Quota({40000, 0, 0, 0, 3, 4, 0, OVER})},
         0},
        {"a quota that is not active",
         {PORT, Quota({100, 0, 0, 0, 0, 0, 0, 0, 1024, 0}), NOQUOTA},
         MAX64},
        {"a block size of no whole basic blocks",
         {PORT, Quota({100, 0, 0, 0, 0, 0, 0, 0, 1000}), NOQUOTA},
         MAX64},
        {"no quotas", {PORT, NOQUOTA, NOQUOTA}, MAX64},
        {"not the caller's to see", {PORT, EPERM_, EPERM_}, MAX64},
        {"version 2 refused: version 1's user quota alone",
         {PORT, REFUSED, Quota({8000, 0, 0})},
         8000 * 1024},
        {"no service registered (port 0)", {Accepted({0})}, MAX64},
        {"the portmapper silent", {NO_ANSWER}, MAX64},
        {"the portmapper's reply to another call",
         {{Words({1, 0, 0, 0, 0, RQUOTAD_PORT}), 0, true}},
         MAX64},
        {"the portmapper's call denied (MSG_DENIED, RPC_MISMATCH 0 to 0), a word more",
         {{Words({1, 1, 0, 0, 0, RQUOTAD_PORT})}},
         MAX64},
        {"a reply that is a call", {{Words({0, 0, 0, 0, 0, RQUOTAD_PORT})}}, MAX64},
        {"a verifier longer than the reply", {{Words({1, 0, 0, 400, 0, RQUOTAD_PORT})}}, MAX64},
        {"a verifier's length that wraps when padded",
         {{Words({1, 0, 0, 0xFFFFFFFD, 0, RQUOTAD_PORT})}},
         MAX64},
        {"the user's answer cut short, the group's whole",
         {PORT, {Words({1, 0, 0, 0, 0, 1, 1024, 1, 100})}, Quota({9000, 0, 0})},
         9000 * 1024},
        {"the user's answer lost, the group's not",
         {PORT, NO_ANSWER, Quota({7000, 0, 0})},
         7000 * 1024},
        {"a verifier of 5 bytes, padded to 8",
         {PORT, {Words({1, 0, 1, 5, 7, 7, 0, 1, 1024, 1, 6000, 0, 0, 0, 0, 0, 0, 0})}, NOQUOTA},
         6000 * 1024},
    };
    for (const auto& c : arrCases) {
        SCOPED_TRACE(c.pszWhat);
        m_calls = CFakePosixCalls();
        ScriptNfs();
        m_calls.m_queDatagrams.assign(c.vecSteps.begin(), c.vecSteps.end());
        // The quota counts what the file takes on the server, as its free
        // space does; the client's rounding is not the quota's.
        uint64_t nExpected = FileSystemRoom();
        if (c.nQuotaBytes != MAX64) nExpected = LargestFileOnNfsServer(c.nQuotaBytes);
        EXPECT_EQ(FreeBytesOf(DIR), nExpected);
        EXPECT_TRUE(m_calls.m_queDatagrams.empty());
    }
}

// What goes out: the portmapper on port 111 for the rquota program's UDP
// port, then GETQUOTA of version 2 for the user and for the directory's
// group (setgid), each with AUTH_SYS of the caller's ids and a new xid; all
// of it by one deadline a second away.
TEST_F(NfsQuotaTest, TheCallsAskForTheCallersQuotasByOneDeadline) {
    ScriptNfs("127.0.0.1:/srv/a\\040b", "rw,addr=127.0.0.1");
    m_calls.m_mapStat[DIR].nMode = S_IFDIR | S_ISGID | 0775;
    m_calls.m_mapStat[DIR].nGid = 4242;
    m_calls.m_queDatagrams = {PORT, NOQUOTA, NOQUOTA};
    FreeBytesOf(DIR);
    const std::vector<DatagramSent>& vecSent = m_calls.m_vecDatagramsSent;
    ASSERT_EQ(vecSent.size(), 3U);
    const uint32_t AUTH[] = {1, 20, 0, 0, 1000, 100, 0, 0, 0};  // AUTH_SYS, then AUTH_NONE
    auto expectCall = [&](const DatagramSent& sent, uint32_t nProgram, uint32_t nVersion,
                          uint32_t nProcedure, uint16_t nPort,
                          const std::vector<uint32_t>& vecArgs) {
        std::vector<uint32_t> vecWords = WordsOf(sent.vecRequest);
        EXPECT_EQ(sent.vecRequest.size() % 4, 0U);
        ASSERT_EQ(vecWords.size(), 6 + 9 + vecArgs.size());
        EXPECT_EQ(std::vector<uint32_t>(vecWords.begin() + 1, vecWords.begin() + 6),
                  (std::vector<uint32_t>{0, 2, nProgram, nVersion, nProcedure}));
        EXPECT_EQ(std::vector<uint32_t>(vecWords.begin() + 6, vecWords.begin() + 15),
                  std::vector<uint32_t>(std::begin(AUTH), std::end(AUTH)));
        EXPECT_EQ(std::vector<uint32_t>(vecWords.begin() + 15, vecWords.end()), vecArgs);
        EXPECT_EQ(sent.peer.m_cbAddress, 4);
        EXPECT_EQ(std::vector<uint8_t>(sent.peer.m_abAddress, sent.peer.m_abAddress + 4),
                  (std::vector<uint8_t>{127, 0, 0, 1}));
        EXPECT_EQ(sent.peer.m_nPort, nPort);
        EXPECT_EQ(sent.tsDeadline.tv_sec, 1001);  // a second after 1000.999
        EXPECT_EQ(sent.tsDeadline.tv_nsec, 999000000);
    };
    expectCall(vecSent[0], 100000, 2, 3, 111, {100011, 1, 17, 0});
    // "/srv/a b": 8 bytes, no padding; the path as the server knows it.
    const uint32_t PATH[] = {8, 0x2F737276, 0x2F612062};
    expectCall(vecSent[1], 100011, 2, 1, RQUOTAD_PORT, {PATH[0], PATH[1], PATH[2], 0, 1000});
    expectCall(vecSent[2], 100011, 2, 1, RQUOTAD_PORT, {PATH[0], PATH[1], PATH[2], 1, 4242});
    uint32_t arrXids[3];
    for (int i = 0; i < 3; ++i) arrXids[i] = WordsOf(vecSent[i].vecRequest)[0];
    EXPECT_NE(arrXids[0], arrXids[1]);
    EXPECT_NE(arrXids[1], arrXids[2]);
}

// The longest path the service takes goes out whole.
TEST_F(NfsQuotaTest, TheLongestPathIsSentWhole) {
    std::string strPath = "/" + std::string(RQUOTA_PATH_MAX - 1, 'p');
    ScriptNfs("127.0.0.1:" + strPath, "rw,addr=127.0.0.1");
    m_calls.m_queDatagrams = {PORT, NOQUOTA, NOQUOTA};
    FreeBytesOf(DIR);
    ASSERT_EQ(m_calls.m_vecDatagramsSent.size(), 3U);
    for (size_t i = 1; i < 3; ++i) {
        const std::vector<uint8_t>& vecRequest = m_calls.m_vecDatagramsSent[i].vecRequest;
        ASSERT_EQ(vecRequest.size(), 15 * 4 + 4 + RQUOTA_PATH_MAX + 2 * 4);
        EXPECT_EQ(WordsOf(vecRequest)[15], RQUOTA_PATH_MAX);
        EXPECT_EQ(std::string(vecRequest.begin() + 64, vecRequest.begin() + 64 + RQUOTA_PATH_MAX),
                  strPath);
        EXPECT_EQ(WordsOf(vecRequest).back(), i == 1 ? 1000U : 100U);
    }
}

// Version 1 takes the path and the uid alone, its path padded to a word;
// it is asked only where version 2 is refused (PROG_MISMATCH), not where
// the call failed otherwise (SYSTEM_ERR), after which the group is asked.
TEST_F(NfsQuotaTest, VersionOneIsAskedForTheUserAloneWhereVersionTwoIsRefused) {
    ScriptNfs("[::1]:/srv/q", "rw,addr=::1");
    m_calls.m_queDatagrams = {PORT6, {Words({1, 0, 0, 0, 2, 1, 1})}, NOQUOTA};
    FreeBytesOf(DIR);
    const std::vector<DatagramSent>& vecSent = m_calls.m_vecDatagramsSent;
    ASSERT_EQ(vecSent.size(), 3U);
    std::vector<uint32_t> vecWords = WordsOf(vecSent[2].vecRequest);
    EXPECT_EQ(vecWords[4], 1U);  // the version
    EXPECT_EQ(std::vector<uint32_t>(vecWords.begin() + 15, vecWords.end()),
              (std::vector<uint32_t>{6, 0x2F737276, 0x2F710000, 1000}));
    EXPECT_EQ(vecSent[2].peer.m_cbAddress, 16);
    EXPECT_EQ(vecSent[2].peer.m_abAddress[15], 1);

    m_calls = CFakePosixCalls();
    ScriptNfs();
    m_calls.m_queDatagrams = {PORT, {Words({1, 0, 0, 0, 5})}, NOQUOTA};
    FreeBytesOf(DIR);
    ASSERT_EQ(m_calls.m_vecDatagramsSent.size(), 3U);
    vecWords = WordsOf(m_calls.m_vecDatagramsSent[2].vecRequest);
    EXPECT_EQ(vecWords[4], 2U);
    EXPECT_EQ(vecWords.end()[-2], 1U);  // the group
}

// A server of IPv6 is asked through rpcbind's GETADDR for the service's
// address on udp6 (the portmapper's GETPORT tells IPv4's port alone): the
// port is the universal address's last two parts.
TEST_F(NfsQuotaTest, AServerOfIpv6IsAskedForTheServicesUdp6Address) {
    const struct {
        const char* pszAddress;
        uint16_t nPort;  // 0: not asked further
    } arrCases[] = {
        {"::1.3.107", 875},          // 3 * 256 + 107
        {"fd00::2.196.114", 50290},  // another host
        {"::1.0.1", 1},              // a low part alone
        {"", 0},                     // not registered on udp6
        {"::1.3", 0},                // one part short
        {"::1.256.1", 0},            // not a byte
        {"::1.3.256", 0},            // nor its low part
        {"::1.3.1000", 0},           // four digits
        {"::1.3.", 0},               // an empty part
        {"3.107", 0},                // no host
    };
    for (const auto& c : arrCases) {
        m_calls = CFakePosixCalls();
        ScriptNfs("[::1]:/srv/q", "rw,addr=::1");
        m_calls.m_queDatagrams = {Address(c.pszAddress)};
        if (c.nPort != 0) {
            m_calls.m_queDatagrams.push_back(Quota({5000, 0, 0}));
            m_calls.m_queDatagrams.push_back(NOQUOTA);
        }
        uint64_t nRoom = FreeBytesOf(DIR);
        const std::vector<DatagramSent>& vecSent = m_calls.m_vecDatagramsSent;
        ASSERT_EQ(vecSent.size(), c.nPort != 0 ? 3U : 1U) << c.pszAddress;
        std::vector<uint32_t> vecWords = WordsOf(vecSent[0].vecRequest);
        EXPECT_EQ(std::vector<uint32_t>(vecWords.begin() + 1, vecWords.begin() + 6),
                  (std::vector<uint32_t>{0, 2, 100000, 3, 3}));
        // Program, version, "udp6", no address, no owner.
        EXPECT_EQ(std::vector<uint32_t>(vecWords.begin() + 15, vecWords.end()),
                  (std::vector<uint32_t>{100011, 1, 4, 0x75647036, 0, 0}));
        EXPECT_EQ(vecSent[0].peer.m_nPort, 111);
        if (c.nPort != 0) {
            EXPECT_EQ(vecSent[1].peer.m_nPort, c.nPort) << c.pszAddress;
            EXPECT_EQ(nRoom, LargestFileOnNfsServer(5000 * 1024)) << c.pszAddress;
        } else {
            EXPECT_EQ(nRoom, FileSystemRoom()) << c.pszAddress;
        }
    }
}

// Where no server can be found, nothing is sent and the room stands.
TEST_F(NfsQuotaTest, AMountThatNamesNoServerIsNotAsked) {
    const struct {
        const char* pszSource;
        const char* pszOptions;
    } arrCases[] = {
        {"127.0.0.1:/srv/nfs", "rw,vers=4.2,clientaddr=127.0.0.1"},  // no addr=
        {"127.0.0.1:/srv/nfs", "rw,mountaddr=127.0.0.1"},
        {"127.0.0.1:/srv/nfs", "rw,addr=localhost"},
        {"127.0.0.1:/srv/nfs", "rw,addr=fe80::1%eth0"},
        {"127.0.0.1:/srv/nfs", "rw,addr="},
        {"127.0.0.1:srv", "rw,addr=127.0.0.1"},
        {"[::1:/srv", "rw,addr=::1"},
        {"127.0.0.1", "rw,addr=127.0.0.1"},
        {"127.0.0.1:/", "rw,addr=127.0.0.1"},
    };
    for (const auto& c : arrCases) {
        SCOPED_TRACE(std::string(c.pszSource) + " " + c.pszOptions);
        m_calls = CFakePosixCalls();
        ScriptNfs(c.pszSource, c.pszOptions);
        // "host:/" is a server's root: that one is asked.
        if (std::string(c.pszSource) == "127.0.0.1:/")
            m_calls.m_queDatagrams = {PORT, NOQUOTA, NOQUOTA};
        EXPECT_EQ(FreeBytesOf(DIR), FileSystemRoom());
        EXPECT_TRUE(m_calls.m_queDatagrams.empty());
    }
    // No mount line at all.
    m_calls = CFakePosixCalls();
    ScriptNfs();
    m_calls.m_mapFiles["/proc/self/mountinfo"] = std::nullopt;
    EXPECT_EQ(FreeBytesOf(DIR), FileSystemRoom());
    EXPECT_TRUE(m_calls.m_vecDatagramsSent.empty());
}

TEST(NfsServerTest, TheExportPathIsDecodedAndBounded) {
    std::string strLong = "h:/" + std::string(RQUOTA_PATH_MAX, 'a');
    const struct {
        std::string strSource;
        bool bFound;
        const char* pszPath;
    } arrCases[] = {
        {"h:/srv/a\\134b\\011c", true, "/srv/a\\b\tc"},
        {"[fd00::2]:/export", true, "/export"},
        {strLong.substr(0, strLong.size() - 1), true, nullptr},
        {strLong, false, nullptr},
    };
    for (const auto& c : arrCases) {
        SCOPED_TRACE(c.strSource.substr(0, 40));
        CMountLine line = {};
        line.m_pchSource = c.strSource.data();
        line.m_cchSource = c.strSource.size();
        const char szOptions[] = "addr=10.0.0.2";
        line.m_pchOptions = szOptions;
        line.m_cchOptions = sizeof szOptions - 1;
        CDatagramPeer peer;
        char szPath[RQUOTA_PATH_MAX + 1];
        ASSERT_EQ(FindNfsServer(line, peer, szPath), c.bFound);
        if (c.pszPath != nullptr) EXPECT_STREQ(szPath, c.pszPath);
        if (c.bFound) EXPECT_EQ(peer.m_abAddress[3], 2);
    }
}

// The address as the kernel's NFS client shows it (rpc_ntop: dotted IPv4,
// compressed IPv6, an IPv4-mapped one with its dotted tail), read whole or
// not at all.
TEST(NfsServerTest, TheAddressIsReadWholeOrNotAtAll) {
    const std::vector<uint8_t> V6_1 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const struct {
        const char* pszAddress;
        std::vector<uint8_t> vecAddress;  // empty: refused
    } arrCases[] = {
        {"10.0.0.2", {10, 0, 0, 2}},
        {"255.255.255.255", {255, 255, 255, 255}},
        {"::1", V6_1},
        {"0:0:0:0:0:0:0:1", V6_1},
        {"fd00::2", {0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
        {"2001:DB8:a::1:0", {0x20, 1, 0xd, 0xb8, 0, 0xa, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {"1::", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"::ffff:10.0.0.2", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 0, 0, 2}},
        {"1:2:3:4:5:6:10.0.0.2", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 10, 0, 0, 2}},
        {"10.0.0", {}},
        {"10.0.0.2.3", {}},
        {"256.0.0.1", {}},
        {"1000.0.0.1", {}},
        {"0001.0.0.1", {}},
        {"4294967297.0.0.1", {}},
        {"10.0.0.2x", {}},
        {"10..0.2", {}},
        {"localhost", {}},
        {"fe80::1%eth0", {}},
        {"1::2::3", {}},
        {":::1", {}},
        {":1", {}},
        {"1:", {}},
        {"1:2:3:4:5:6:7", {}},
        {"1:2:3:4:5:6:7:8:9", {}},
        {"1:2:3:4::5:6:7:8", {}},
        {"12345::1", {}},
        {"g::1", {}},
        {"1:2:3:4:5:6:7:10.0.0.2", {}},
        {"::1.2.3", {}},
        {"::1:", {}},
    };
    for (const auto& c : arrCases) {
        SCOPED_TRACE(c.pszAddress);
        std::string strOptions = std::string("rw,addr=") + c.pszAddress;
        const char szSource[] = "h:/x";
        CMountLine line = {};
        line.m_pchSource = szSource;
        line.m_cchSource = sizeof szSource - 1;
        line.m_pchOptions = strOptions.data();
        line.m_cchOptions = strOptions.size();
        CDatagramPeer peer;
        char szPath[RQUOTA_PATH_MAX + 1];
        ASSERT_EQ(FindNfsServer(line, peer, szPath), !c.vecAddress.empty());
        if (!c.vecAddress.empty()) {
            EXPECT_EQ(std::vector<uint8_t>(peer.m_abAddress, peer.m_abAddress + peer.m_cbAddress),
                      c.vecAddress);
        }
    }
}

}  // namespace
