// CSpaceCheckCommandLineInfo: collects the arguments into six fields.
//
// The non-empty positional arguments fill m_strFreeSpace1, m_strTargetDir1,
// m_strFreeSpace2 and m_strTargetDir2 in order, and the non-empty switches
// (without their switch character) fill m_strSwitch1 and m_strSwitch2. Empty
// arguments take no field; surplus ones are dropped, and a dropped positional
// argument sets m_bParameterDropped, so that the check run can refuse a request
// it would otherwise never check. Nothing is judged here.
#pragma once

#include "framework/CommandLineInfo.h"
#include "framework/String.h"

class CSpaceCheckCommandLineInfo : public CCommandLineInfo {
public:
    CSpaceCheckCommandLineInfo();
    ~CSpaceCheckCommandLineInfo() override;

    // Routes a switch to OnSwitch and anything else to OnParameter; the
    // framework's own switch words and file-name handling are not used.
    void ParseParam(const char* pszParam, int bFlag, int bLast) override;
    virtual void OnParameter(const char* pszParam);
    virtual void OnSwitch(const char* pszParam);

    CString m_strFreeSpace1;
    CString m_strTargetDir1;
    CString m_strFreeSpace2;
    CString m_strTargetDir2;
    CString m_strSwitch1;
    CString m_strSwitch2;
    bool m_bParameterDropped;
};
