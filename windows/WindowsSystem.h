// The Windows answer to CSystem, over the raw Win32 calls it is handed.
#pragma once

#include "system/System.h"
#include "windows/Win32Calls.h"

class CWindowsSystem : public CSystem {
public:
    // rCalls must outlive the object.
    constexpr explicit CWindowsSystem(CWin32Calls& rCalls) : m_rCalls(rCalls) {}

    // Adds SEM_FAILCRITICALERRORS and SEM_NOOPENFILEERRORBOX to the error mode.
    void PrepareProcess() override;
    // DDriveFree of the directory as given; its code is the whole answer,
    // with no reason beside it.
    DWORD GetFreeBytes(const char* pszDir, uint64_t& nFreeBytes, const char*& pszReason) override;
    // One drive letter (compared without regard to the case of a to z) is one
    // volume; the directories are not looked at further.
    int IsSameVolume(const char* pszDir1, const char* pszDir2) override;
    // MessageBoxA without an owner, with the error icon and an OK button.
    void ShowMessageBox(const char* pszCaption, const char* pszText) override;

private:
    CWin32Calls& m_rCalls;
};
