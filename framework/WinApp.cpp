#include "framework/WinApp.h"

#include "win32/Win32.h"

namespace {
CWinApp* g_pApp = nullptr;
}

CWinApp::CWinApp(const char* pszAppName)
    : m_pszAppName(pszAppName), m_nArgc(0), m_ppszArgv(nullptr) {
    g_pApp = this;
}

CWinApp::~CWinApp() {
    if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }

int CWinApp::InitApplication() { return 1; }

int CWinApp::InitInstance() { return 1; }

int CWinApp::Run() { return ExitInstance(); }

int CWinApp::ExitInstance() { return 0; }

void CWinApp::SetArguments(int nArgc, const char* const* ppszArgv) {
    m_nArgc = nArgc;
    m_ppszArgv = ppszArgv;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
    for (int i = 1; i < m_nArgc; i++) {
        const char* pszParam = m_ppszArgv[i];
        int bFlag = 0;
        if (pszParam[0] == '-' || pszParam[0] == '/') {
            bFlag = 1;
            ++pszParam;
        }
        rCmdInfo.ParseParam(pszParam, bFlag, i + 1 == m_nArgc);
    }
}

int AfxWinMain(int nArgc, const char* const* ppszArgv) {
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr) return -1;

    // A drive without a medium must fail a query with an error code rather
    // than stop the run with a system dialog.
    SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

    pApp->SetArguments(nArgc, ppszArgv);
    if (!pApp->InitApplication()) return pApp->ExitInstance();
    if (!pApp->InitInstance()) return pApp->ExitInstance();
    return pApp->Run();
}
