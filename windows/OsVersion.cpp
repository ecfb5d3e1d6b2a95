#include "windows/OsVersion.h"

#include <string.h>

#include "text/TextValue.h"

COsVersion::COsVersion(CWin32Calls& rCalls) {
    // Zeroed first, so that a failed query reads as an unknown platform with
    // an empty service-pack text.
    memset(&m_osvi, 0, sizeof m_osvi);
    m_osvi.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    rCalls.GetVersionExA(&m_osvi);
}

COsVersion::~COsVersion() {}

int COsVersion::IsWin9x() const {
    return m_osvi.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? 1 : 0;
}

int COsVersion::IsWinNT() const { return m_osvi.dwPlatformId == VER_PLATFORM_WIN32_NT ? 1 : 0; }

CString COsVersion::GetServicePackText() const {
    // The system terminates the text; the bound guards a record it did not fill.
    return CString(m_osvi.szCSDVersion,
                   static_cast<int>(strnlen(m_osvi.szCSDVersion, sizeof m_osvi.szCSDVersion)));
}

int COsVersion::IsWin9xLateBuild() const { return IsWin9x() && GetBuildLow() > 1000 ? 1 : 0; }

int COsVersion::HasFreeSpaceEx() const { return !IsWin9x() || IsWin9xLateBuild() ? 1 : 0; }

CString COsVersion::GetDescription() const {
    if (IsWinNT()) {
        return "Windows NT " + CTextValue(GetMajorVersion()) + "." + CTextValue(GetMinorVersion()) +
               " " + GetServicePackText();
    }
    if (IsWin9x()) {
        return "Windows 95 " + CTextValue(GetMajorVersion()) + "." + CTextValue(GetMinorVersion()) +
               " Build " + CTextValue(static_cast<int>(GetBuildLow()));
    }
    return CString();
}
