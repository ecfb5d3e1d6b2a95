#include "posix/NfsQuota.h"

#include <string.h>

#include "posix/DiskQuota.h"
#include "posix/MountTable.h"

namespace {

// Sun RPC (RFC 5531) in XDR (RFC 4506): big-endian 4-byte words, opaque
// bytes padded to a word.
const uint32_t RPC_CALL = 0;
const uint32_t RPC_REPLY = 1;
const uint32_t RPC_VERSION = 2;
const uint32_t RPC_MSG_ACCEPTED = 0;
const uint32_t RPC_SUCCESS = 0;
const uint32_t RPC_PROC_UNAVAIL = 3;  // 1 and 2 are the program's and its version's
const uint32_t RPC_AUTH_SYS = 1;
const uint32_t RPC_MAX_AUTH_BYTES = 400;

// The portmapper (RFC 1833, version 2): GETPORT(program, version, protocol,
// 0) answers the program's port, or 0 where it is not registered.
const uint16_t PMAP_PORT = 111;
const uint32_t PMAP_PROGRAM = 100000;
const uint32_t PMAP_VERSION = 2;
const uint32_t PMAP_GETPORT = 3;
const uint32_t PMAP_UDP = 17;
// For a server of IPv6, rpcbind (RFC 1833, version 3), which knows its
// transports: GETADDR(program, version, netid, address, owner) answers the
// program's universal address on that transport (RFC 5665: the host, then
// ".P1.P2", the port's high and low bytes), or "" where it has none. (The
// portmapper's GETPORT answers IPv4's ports alone, which an IPv6 socket of
// the service need not share.)
const uint32_t RPCB_VERSION = 3;
const uint32_t RPCB_GETADDR = 3;
const size_t UNIVERSAL_ADDRESS_MAX = 63;

// rquota.x: GETQUOTA (procedure 1) of version 1 takes (path, uid), of
// version 2 (path, type, id); both answer Q_OK with struct rquota, or
// Q_NOQUOTA, or Q_EPERM with nothing more.
const uint32_t RQUOTA_PROGRAM = 100011;
const uint32_t RQUOTA_GETQUOTA = 1;
const uint32_t RQUOTA_OK = 1;

// One second for all the exchanges of a directory: a server that does not
// answer in that time is taken to have no quotas to tell.
const long ANSWER_NS = 1000000000;

// The longest request: the call's header and credentials (15 words), then
// version 2's arguments, the path as a string and two words. A reply of
// more than its results and a verifier is cut.
const size_t REQUEST_BYTES = 15 * 4 + 4 + RQUOTA_PATH_MAX + 2 * 4;
const size_t REPLY_BYTES = 512;

enum NCallResult {
    CallFailed,    // no answer, or not one to this call
    CallRefused,   // the server has not that version or procedure
    CallAnswered,  // its results follow
};

// One call: written, sent and its reply read.
class CRpcCall {
public:
    CRpcCall(uint32_t nXid, uint32_t nProgram, uint32_t nVersion, uint32_t nProcedure, uid_t nUid,
             gid_t nGid)
        : m_nXid(nXid) {
        // AUTH_SYS: stamp, machine name (empty), uid, gid and no more groups.
        const uint32_t arrHeader[] = {nXid,       RPC_CALL,     RPC_VERSION, nProgram, nVersion,
                                      nProcedure, RPC_AUTH_SYS, 20,          0,        0,
                                      nUid,       nGid,         0,           0,        0};
        static_assert(sizeof arrHeader + 4 + RQUOTA_PATH_MAX + 2 * 4 <= REQUEST_BYTES,
                      "the longest request fits");
        for (uint32_t nWord : arrHeader) Put(nWord);
    }

    void Put(uint32_t nWord) {
        for (int nShift = 24; nShift >= 0; nShift -= 8) {
            m_abRequest[m_cbRequest++] = static_cast<uint8_t>(nWord >> nShift);
        }
    }
    // An XDR string, which fits: FindNfsServer bounds its length.
    void PutString(const char* psz) {
        uint32_t cch = static_cast<uint32_t>(strlen(psz));
        Put(cch);
        memset(m_abRequest + m_cbRequest, 0, (cch + 3) & ~3U);
        memcpy(m_abRequest + m_cbRequest, psz, cch);
        m_cbRequest += (cch + 3) & ~3U;
    }

    // The exchange with the peer by the deadline, and the reply's check:
    // the call's xid, a reply, accepted, then its status. Where answered,
    // Get reads the results.
    NCallResult Make(CPosixCalls& rCalls, const CDatagramPeer& peer,
                     const struct timespec& tsDeadline) {
        ssize_t cbReply = rCalls.ExchangeDatagram(peer, m_abRequest, m_cbRequest, m_abReply,
                                                  sizeof m_abReply, tsDeadline);
        if (cbReply < 0) return CallFailed;
        m_cbReply = static_cast<size_t>(cbReply);
        uint32_t nXid = 0, nType = 0, nReply = 0, nFlavor = 0, cbVerifier = 0, nAccept = 0;
        if (!Get(nXid) || !Get(nType) || !Get(nReply) || nXid != m_nXid || nType != RPC_REPLY ||
            nReply != RPC_MSG_ACCEPTED || !Get(nFlavor) || !Get(cbVerifier) ||
            cbVerifier > RPC_MAX_AUTH_BYTES) {
            return CallFailed;
        }
        // Past its verifier; a verifier beyond the reply leaves no status.
        m_ibReply += (cbVerifier + 3) & ~3U;
        if (!Get(nAccept)) {
            return CallFailed;
        }
        if (nAccept == RPC_SUCCESS) return CallAnswered;
        return nAccept <= RPC_PROC_UNAVAIL ? CallRefused : CallFailed;
    }

    // An XDR string of the results, of UNIVERSAL_ADDRESS_MAX bytes at most,
    // into szText; false where it is longer or not whole.
    bool GetString(char (&szText)[UNIVERSAL_ADDRESS_MAX + 1]) {
        uint32_t cch = 0;
        if (!Get(cch) || cch > UNIVERSAL_ADDRESS_MAX || m_ibReply + cch > m_cbReply) return false;
        memcpy(szText, m_abReply + m_ibReply, cch);
        szText[cch] = '\0';
        m_ibReply += (cch + 3) & ~3U;
        return true;
    }

    bool Get(uint32_t& rnWord) {
        if (m_ibReply + 4 > m_cbReply) return false;
        const uint8_t* pb = m_abReply + m_ibReply;
        rnWord = static_cast<uint32_t>(pb[0]) << 24 | static_cast<uint32_t>(pb[1]) << 16 |
                 static_cast<uint32_t>(pb[2]) << 8 | pb[3];
        m_ibReply += 4;
        return true;
    }

private:
    uint32_t m_nXid;
    uint8_t m_abRequest[REQUEST_BYTES];
    size_t m_cbRequest = 0;
    uint8_t m_abReply[REPLY_BYTES];
    size_t m_cbReply = 0;
    size_t m_ibReply = 0;
};

// What the service's answer leaves: struct rquota's block figures are in
// units of its rq_bsize, which are taken in whole basic blocks of 512 bytes
// (quotactl's unit); its times are what is left of each grace period, so
// they count from now (0). A quota that is not active, or an answer that is
// not whole, bounds nothing.
uint64_t RoomOfAnswer(CRpcCall& call) {
    uint32_t nStatus = 0, arrQuota[10];
    if (!call.Get(nStatus) || nStatus != RQUOTA_OK) return UINT64_MAX;
    for (uint32_t& rnWord : arrQuota) {
        if (!call.Get(rnWord)) return UINT64_MAX;
    }
    // rq_bsize, rq_active, block hard, soft, current, file hard, soft,
    // current, block time left, file time left.
    uint32_t nBlockSize = arrQuota[0];
    if (arrQuota[1] == 0 || nBlockSize < 512 || nBlockSize % 512 != 0) return UINT64_MAX;
    uint64_t nUnits = nBlockSize / 512;
    LinuxDiskQuota quota;
    memset(&quota, 0, sizeof quota);
    quota.d_blk_hardlimit = arrQuota[2] * nUnits;
    quota.d_blk_softlimit = arrQuota[3] * nUnits;
    quota.d_bcount = arrQuota[4] * nUnits;
    quota.d_ino_hardlimit = arrQuota[5];
    quota.d_ino_softlimit = arrQuota[6];
    quota.d_icount = arrQuota[7];
    quota.d_btimer = static_cast<int32_t>(arrQuota[8]);
    quota.d_itimer = static_cast<int32_t>(arrQuota[9]);
    return QuotaRoom(quota, 0);
}

// The port of a universal address: its last two dot-separated parts, each a
// byte; 0 where it has none ("", or parts that are not bytes).
uint32_t PortOfUniversalAddress(const char* pszAddress) {
    uint32_t nPort = 0;
    const char* pch = pszAddress + strlen(pszAddress);
    for (int nPart = 0; nPart < 2; ++nPart) {
        const char* pchEnd = pch;
        uint32_t nByte = 0, nScale = 1;
        while (pch > pszAddress && pch[-1] >= '0' && pch[-1] <= '9' && pchEnd - pch < 3) {
            nByte += static_cast<uint32_t>(*--pch - '0') * nScale;
            nScale *= 10;
        }
        if (pch == pchEnd || nByte > 255 || pch == pszAddress || *--pch != '.') return 0;
        nPort |= nByte << (8 * nPart);
    }
    return nPort;
}

// A dotted IPv4 address that ends the text (parts of 1 to 3 digits, each
// 255 at most) into 4 bytes; false for anything else.
bool ReadIpv4(const char* pch, uint8_t* pbAddress) {
    for (int nPart = 0; nPart < 4; ++nPart) {
        if (nPart > 0 && *pch++ != '.') return false;
        const char* pchStart = pch;
        unsigned int nValue = 0;
        while (*pch >= '0' && *pch <= '9' && pch - pchStart < 3) {
            nValue = nValue * 10 + static_cast<unsigned int>(*pch++ - '0');
        }
        if (pch == pchStart || nValue > 255) return false;
        pbAddress[nPart] = static_cast<uint8_t>(nValue);
    }
    return *pch == '\0';
}

// The value of a hexadecimal digit, or -1.
int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    ch = static_cast<char>(ch | 0x20);
    return ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
}

// An IPv6 address as RFC 4291 writes it: groups of 1 to 4 hexadecimal
// digits, one "::" for a run of zero groups, and perhaps a dotted IPv4
// address as the last 32 bits (::ffff:10.0.0.2); false for anything else,
// a scope (fe80::1%eth0) included.
bool ReadIpv6(const char* pch, uint8_t (&abAddress)[16]) {
    uint8_t ab[16];  // the groups before the gap, then those after it
    size_t cb = 0, ibGap = sizeof ab + 1;
    if (pch[0] == ':' && pch[1] == ':') {
        ibGap = 0;
        pch += 2;
    }
    while (*pch != '\0') {
        // The last group may be a dotted IPv4 address.
        if (cb <= 12 && memchr(pch, ':', strlen(pch)) == nullptr && ReadIpv4(pch, ab + cb)) {
            cb += 4;
            break;
        }
        unsigned int nValue = 0;
        int nDigits = 0;
        for (int nDigit; nDigits < 4 && (nDigit = HexDigit(*pch)) >= 0; ++nDigits, ++pch) {
            nValue = nValue << 4 | static_cast<unsigned int>(nDigit);
        }
        if (nDigits == 0 || cb == sizeof ab) return false;
        ab[cb++] = static_cast<uint8_t>(nValue >> 8);
        ab[cb++] = static_cast<uint8_t>(nValue);
        if (*pch == '\0') break;
        if (*pch++ != ':') return false;
        if (*pch == ':') {
            if (ibGap <= sizeof ab) return false;
            ibGap = cb;
            ++pch;
        } else if (*pch == '\0') {
            return false;
        }
    }
    bool bGap = ibGap <= sizeof ab;
    if (bGap ? cb > 14 : cb != 16) return false;
    size_t cbAfter = bGap ? cb - ibGap : 0;
    memset(abAddress, 0, sizeof abAddress);
    memcpy(abAddress, ab, cb - cbAfter);
    memcpy(abAddress + 16 - cbAfter, ab + cb - cbAfter, cbAfter);
    return true;
}

}  // namespace

bool FindNfsServer(const CMountLine& line, CDatagramPeer& rPeer,
                   char (&szPath)[RQUOTA_PATH_MAX + 1]) {
    char szAddress[64];
    if (DecodeSuperOption(line, "addr=", szAddress, sizeof szAddress) <= 0) return false;
    memset(&rPeer, 0, sizeof rPeer);
    if (ReadIpv4(szAddress, rPeer.m_abAddress)) {
        rPeer.m_cbAddress = 4;
    } else if (ReadIpv6(szAddress, rPeer.m_abAddress)) {
        rPeer.m_cbAddress = 16;
    } else {
        return false;
    }
    // The path begins after the host's colon: after "]:" for a bracketed
    // IPv6 address, which has colons of its own.
    const char* pch = line.m_pchSource;
    const char* pchEnd = pch + line.m_cchSource;
    if (pch < pchEnd && *pch == '[') {
        pch = static_cast<const char*>(memchr(pch, ']', pchEnd - pch));
        if (pch == nullptr) return false;
    }
    pch = static_cast<const char*>(memchr(pch, ':', pchEnd - pch));
    if (pch == nullptr || pchEnd - pch < 2 || pch[1] != '/') return false;
    ++pch;
    return DecodeMountText(pch, static_cast<size_t>(pchEnd - pch), szPath, sizeof szPath) > 0;
}

uint64_t GetNfsQuotaRoom(CPosixCalls& rCalls, const char* pszPath, const struct stat& stDir) {
    CDatagramPeer peer;
    char szExport[RQUOTA_PATH_MAX + 1];
    {
        char achFirst[4096];
        CMountTable table;
        CMountLine line;
        if (!table.Read(rCalls, achFirst, sizeof achFirst) ||
            !table.FindMountOf(rCalls, pszPath, line) || !FindNfsServer(line, peer, szExport)) {
            return UINT64_MAX;
        }
    }
    struct timespec tsDeadline;
    rCalls.GetMonotonicTime(&tsDeadline);
    // A new xid for each call of each run, as far as the clock moves.
    uint32_t nXid =
        static_cast<uint32_t>(tsDeadline.tv_nsec) ^ static_cast<uint32_t>(tsDeadline.tv_sec) << 20;
    tsDeadline.tv_nsec += ANSWER_NS;
    tsDeadline.tv_sec += tsDeadline.tv_nsec / 1000000000;
    tsDeadline.tv_nsec %= 1000000000;
    uid_t nUid = 0;
    gid_t nGid = 0;
    rCalls.GetEffectiveIds(nUid, nGid);

    // Every rquota service has version 1; version 2 is served beside it.
    uint32_t nPort = 0;
    peer.m_nPort = PMAP_PORT;
    if (peer.m_cbAddress == 4) {
        CRpcCall call(nXid++, PMAP_PROGRAM, PMAP_VERSION, PMAP_GETPORT, nUid, nGid);
        const uint32_t arrArgs[] = {RQUOTA_PROGRAM, 1, PMAP_UDP, 0};
        for (uint32_t nWord : arrArgs) call.Put(nWord);
        if (call.Make(rCalls, peer, tsDeadline) != CallAnswered || !call.Get(nPort)) {
            return UINT64_MAX;
        }
    } else {
        CRpcCall call(nXid++, PMAP_PROGRAM, RPCB_VERSION, RPCB_GETADDR, nUid, nGid);
        call.Put(RQUOTA_PROGRAM);
        call.Put(1);
        call.PutString("udp6");
        call.PutString("");
        call.PutString("");
        char szAddress[UNIVERSAL_ADDRESS_MAX + 1];
        if (call.Make(rCalls, peer, tsDeadline) != CallAnswered || !call.GetString(szAddress)) {
            return UINT64_MAX;
        }
        nPort = PortOfUniversalAddress(szAddress);
    }
    if (nPort == 0 || nPort > 0xFFFF) return UINT64_MAX;
    peer.m_nPort = static_cast<uint16_t>(nPort);
    uint64_t nRoom = UINT64_MAX;
    const uint32_t arrIds[] = {nUid, NewFileGroup(stDir, nGid)};
    for (uint32_t nType = LINUX_USRQUOTA; nType <= LINUX_GRPQUOTA; ++nType) {
        CRpcCall call(nXid++, RQUOTA_PROGRAM, 2, RQUOTA_GETQUOTA, nUid, nGid);
        call.PutString(szExport);
        call.Put(nType);
        call.Put(arrIds[nType]);
        NCallResult nResult = call.Make(rCalls, peer, tsDeadline);
        if (nResult == CallRefused && nType == LINUX_USRQUOTA) {
            // Version 1: the user's quota alone.
            CRpcCall callUser(nXid++, RQUOTA_PROGRAM, 1, RQUOTA_GETQUOTA, nUid, nGid);
            callUser.PutString(szExport);
            callUser.Put(nUid);
            if (callUser.Make(rCalls, peer, tsDeadline) == CallAnswered) {
                nRoom = RoomOfAnswer(callUser);
            }
            break;
        }
        if (nResult == CallAnswered) {
            uint64_t nTypeRoom = RoomOfAnswer(call);
            if (nTypeRoom < nRoom) nRoom = nTypeRoom;
        }
    }
    return nRoom;
}
