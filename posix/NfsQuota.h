// The caller's quotas on an NFS server, as its rquota service tells them
// without privilege (rpc.rquotad, Sun RPC program 100011 over UDP, found
// through the server's portmapper on port 111: GETPORT for a server of IPv4,
// rpcbind's GETADDR on udp6 for one of IPv6), the way quota(1) asks.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include "posix/MountInfo.h"
#include "posix/PosixCalls.h"

// The longest export path the service takes (RQ_PATHLEN).
const size_t RQUOTA_PATH_MAX = 1024;

// The server of an NFS mount's line: the address of its addr= option (as
// the kernel's NFS client shows it: 127.0.0.1, ::1) into rPeer, and the
// export path of its source ("host:/path", "[v6]:/path"), decoded into
// szPath. False where either is missing or malformed, or the path is
// longer than RQUOTA_PATH_MAX.
bool FindNfsServer(const CMountLine& line, CDatagramPeer& rPeer,
                   char (&szPath)[RQUOTA_PATH_MAX + 1]);

// The smaller room that the caller's user quota and the quota of the group
// a new file gets (NewFileGroup) leave on the server of the NFS directory,
// by DiskQuota's arithmetic (QuotaRoom), the server's timers counted from
// now. Version 2 of the service asks for both; a server that refuses it is
// asked with version 1, which knows user quotas only. All of it within
// about one second (the monotonic clock); 2^64 - 1 where nothing bounds it
// or it cannot be read: no mount line, no answer in time, no service (port
// 0), a refusal (Q_EPERM, a denied call), no quota (Q_NOQUOTA), a reply
// that is not the answer to the call. Asked with AUTH_SYS credentials of the
// caller's effective ids; a request unanswered is sent once more at half the
// time left (ExchangeDatagram). Root is asked for uid 0's quotas, which a
// server has none of as a rule: with no_root_squash the Linux server writes
// for root with CAP_SYS_RESOURCE, past any quota, so a limit of uid 0 only
// makes the answer smaller. The caller counts what a new file takes beyond
// its data on the server against the room (LargestFileOnNfsServer).
uint64_t GetNfsQuotaRoom(CPosixCalls& rCalls, const char* pszPath, const struct stat& stDir);
