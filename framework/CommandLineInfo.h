// CCommandLineInfo: receives the program's arguments one at a time from
// CWinApp::ParseCommandLine.
#pragma once

#include "framework/Object.h"
#include "framework/String.h"

class CCommandLineInfo : public CObject {
public:
    enum NShellCommand {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppUnregister,
        FileNothing = -1
    };

    CCommandLineInfo();
    ~CCommandLineInfo() override;

    // Called once per argument after the program's name. pszParam is the
    // argument without its switch character when bFlag is set; bLast is set for
    // the final argument only. Each program reads its own arguments: the
    // fields below stay as constructed unless it sets them.
    virtual void ParseParam(const char* pszParam, int bFlag, int bLast) = 0;

    int m_bShowSplash;
    int m_bRunEmbedded;
    int m_bRunAutomated;
    NShellCommand m_nShellCommand;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;
};
