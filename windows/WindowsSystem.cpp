#include "windows/WindowsSystem.h"

#include "support/Support.h"
#include "windows/DriveFree.h"

void CWindowsSystem::PrepareProcess() {
    // SetErrorMode returns the previous mode: the inner call reads it by setting 0, the outer puts
    // it back with both flags added.
    m_rCalls.SetErrorMode(m_rCalls.SetErrorMode(0) | SEM_FAILCRITICALERRORS |
                          SEM_NOOPENFILEERRORBOX);
}

DWORD CWindowsSystem::GetFreeBytes(const char* pszDir, uint64_t& nFreeBytes,
                                   const char*& pszReason) {
    pszReason = nullptr;
    return DDriveFree(m_rCalls, pszDir, nFreeBytes);
}

int CWindowsSystem::IsSameVolume(const char* pszDir1, const char* pszDir2) {
    return AsciiToUpper(pszDir1[0]) == AsciiToUpper(pszDir2[0]) ? 1 : 0;
}

void CWindowsSystem::ShowMessageBox(const char* pszCaption, const char* pszText) {
    m_rCalls.MessageBoxA(nullptr, pszText, pszCaption, MB_ICONERROR);
}
