/*
 * Drives an application object from start-up to exit code and feeds its stored arguments to a
 * command-line parser; the default hooks succeed and yield 0.
 */
#include "framework/WinApp.h"

#include "system/Platform.h"

CWinApp::CWinApp(const char* pszAppName)
    : m_pszAppName(pszAppName), m_pSystem(nullptr), m_nArgc(0), m_ppszArgv(nullptr) {}

CWinApp::~CWinApp() {}

BOOL CWinApp::InitApplication() { return TRUE; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() { return ExitInstance(); }

int CWinApp::ExitInstance() { return 0; }

void CWinApp::SetArguments(int nArgc, const char* const* ppszArgv) {
    m_nArgc = nArgc;
    // Only the pointer is kept, so the vector must outlive every later ParseCommandLine call.
    m_ppszArgv = ppszArgv;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
    for (int i = 1; i < m_nArgc; i++) {
        const char* pszParam = m_ppszArgv[i];
        int bFlag = 0;
        if (PlatformIsSwitchCharacter(pszParam[0])) {
            bFlag = 1;
            // Just one character goes: "--x" arrives as "-x", and a lone "-" as an empty text with
            // the flag set.
            ++pszParam;
        }
        rCmdInfo.ParseParam(pszParam, bFlag, i + 1 == m_nArgc);
    }
}

int AfxWinMain(CWinApp& rApp, CSystem& rSystem, int nArgc, const char* const* ppszArgv) {
    // Set before any hook runs, because GetSystem dereferences this pointer, which is null after
    // construction.
    rApp.m_pSystem = &rSystem;
    rApp.SetArguments(nArgc, ppszArgv);
    rSystem.PrepareProcess();

    if (!rApp.InitApplication()) return rApp.ExitInstance();
    if (!rApp.InitInstance()) return rApp.ExitInstance();
    return rApp.Run();
}
