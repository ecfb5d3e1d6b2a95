// CWinApp: the application object, and the framework's main routine.
//
// AfxWinMain prepares the process, then calls InitApplication and
// InitInstance. This framework has no message loop: when InitInstance returns
// false the process ends with ExitInstance's value, and when it returns true
// Run does the same.
#pragma once

#include "framework/CommandLineInfo.h"
#include "framework/Object.h"

class CWinApp : public CObject {
public:
    explicit CWinApp(const char* pszAppName = nullptr);
    ~CWinApp() override;

    virtual int InitApplication();
    virtual int InitInstance();
    virtual int Run();
    virtual int ExitInstance();

    // Hands every argument after the program's name to rCmdInfo.ParseParam, in
    // order. An argument whose first character is '-' or '/' is a switch: the
    // flag is set and that one character is dropped.
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);

    // The argument vector ParseCommandLine reads; element 0 is the program's
    // name. AfxWinMain sets it.
    void SetArguments(int nArgc, const char* const* ppszArgv);

    const char* m_pszAppName;

private:
    int m_nArgc;
    const char* const* m_ppszArgv;
};

// The application object most recently constructed, or null.
CWinApp* AfxGetApp();

// The framework's main routine: runs the application object over the given
// arguments and returns the process exit code.
int AfxWinMain(int nArgc, const char* const* ppszArgv);
