// CSpaceCheckApp: the check run, from the command line to the exit status,
// whose values and meanings the README's table lists (the one list of them,
// which the manual page's is held to).
#pragma once

#include <stdint.h>

#include "framework/String.h"
#include "framework/WinApp.h"

// The statuses the check run gives by name; the others are a failed first
// query's code, and 8, out of memory, given by the platform's allocator.
enum {
    EXIT_ENOUGH_SPACE = 0,
    EXIT_PATH_NOT_FOUND = 15,  // the value of ERROR_INVALID_DRIVE
    EXIT_USAGE_ERROR = 99,
    EXIT_TOO_LITTLE_SPACE = 250,
};

class CSpaceCheckApp : public CWinApp {
public:
    CSpaceCheckApp();
    ~CSpaceCheckApp() override;

    // Runs the whole check and leaves the outcome in m_nExitStatus. Always
    // returns FALSE: there is no message loop.
    BOOL InitInstance() override;
    // Returns m_nExitStatus.
    int ExitInstance() override;

private:
    int m_nExitStatus;
};

// Reads a megabyte count: leading white space, an optional sign, then at
// least one decimal digit. A value past 2^64 - 1 reads as 2^64 - 1 whatever
// its sign; otherwise a minus sign negates it modulo 2^64. Whatever follows
// the digits is ignored, unless it says that the digits mean more than they
// read: a fraction or digit group, an exponent, a unit above the megabyte,
// the binary megabyte or a radix ("2.9", "1,000", "1e6", "2GB", "100MiB",
// "0x10"). Returns false when the text holds no number or such a one.
bool ReadMegabyteCount(const char* pszText, uint64_t& nMegabytes);

// The bytes that nMegabytes (of 1,000,000 bytes) require. False when they do
// not fit in 64 bits: such a requirement is never met, whatever the free
// space found (a count held at 2^64 - 1 included).
bool RequiredBytes(uint64_t nMegabytes, uint64_t& nBytes);
