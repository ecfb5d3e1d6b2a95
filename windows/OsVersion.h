// COsVersion: the operating system's version record, read once when the
// object is built, and the choice of free-space call it implies.
#pragma once

#include <stdint.h>

#include "framework/String.h"
#include "windows/Win32Calls.h"

class COsVersion {
public:
    // Asks rCalls for its version; the call's own result is not examined.
    explicit COsVersion(CWin32Calls& rCalls);
    virtual ~COsVersion();

    int IsWin9x() const;  // platform id 1: the Windows 95 family
    int IsWinNT() const;  // platform id 2: the NT family
    DWORD GetMajorVersion() const { return m_osvi.dwMajorVersion; }
    DWORD GetMinorVersion() const { return m_osvi.dwMinorVersion; }
    DWORD GetBuildNumber() const { return m_osvi.dwBuildNumber; }
    uint16_t GetBuildLow() const { return static_cast<uint16_t>(m_osvi.dwBuildNumber & 0xFFFF); }
    CString GetServicePackText() const;
    // A Windows 95 family system whose build low word is above 1000.
    int IsWin9xLateBuild() const;
    // Whether GetDiskFreeSpaceExA is to be used: everywhere but on the early
    // Windows 95 family builds.
    int HasFreeSpaceEx() const;
    // "Windows NT <major>.<minor> <service pack>", "Windows 95 <major>.<minor>
    // Build <build low word>", or empty for any other platform.
    CString GetDescription() const;

private:
    OSVERSIONINFOA m_osvi;
};
