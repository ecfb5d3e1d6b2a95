// CWinApp: the application object, and the framework's main routine.
//
// AfxWinMain prepares the process (CSystem::PrepareProcess), then calls InitApplication and
// InitInstance. This framework has no message loop: when InitInstance returns
// FALSE the process ends with ExitInstance's value, and when it returns TRUE
// Run does the same.
#pragma once

#include "framework/CommandLineInfo.h"
#include "framework/Object.h"
#include "system/System.h"

class CWinApp : public CObject {
public:
    explicit CWinApp(const char* pszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitApplication();
    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();

    // Hands every argument after the program's name to rCmdInfo.ParseParam, in
    // order. An argument whose first character is one of the platform's switch
    // characters (PlatformIsSwitchCharacter) is a switch: the flag is set and
    // that one character is dropped.
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);

    // The argument vector ParseCommandLine reads; element 0 is the program's
    // name. AfxWinMain sets it.
    void SetArguments(int nArgc, const char* const* ppszArgv);

    // What the run asks of the system, for the run that AfxWinMain makes.
    CSystem& GetSystem() const { return *m_pSystem; }

    const char* m_pszAppName;

private:
    friend int AfxWinMain(CWinApp& rApp, CSystem& rSystem, int nArgc, const char* const* ppszArgv);

    CSystem* m_pSystem;
    int m_nArgc;
    const char* const* m_ppszArgv;
};

// The program's one application object, defined by the program beside it; the
// process start-up hands it to AfxWinMain.
CWinApp& AfxGetApp();

// The framework's main routine: runs rApp over the given arguments (element 0
// is the program's name), with rSystem answering every question of the run to
// the system, and returns the process exit code.
int AfxWinMain(CWinApp& rApp, CSystem& rSystem, int nArgc, const char* const* ppszArgv);
