#include "app/SpaceCheckCommandLineInfo.h"

namespace {

// Copies pszParam into the first empty field; an empty text changes nothing.
// False when no field was empty, and so pszParam was dropped.
template <int N>
bool FillFirstEmpty(CString* (&rFields)[N], const char* pszParam) {
    for (CString* pField : rFields) {
        if (pField->GetLength() == 0) {
            *pField = pszParam;
            return true;
        }
    }
    return false;
}

}  // namespace

CSpaceCheckCommandLineInfo::CSpaceCheckCommandLineInfo() : m_bParameterDropped(false) {}

CSpaceCheckCommandLineInfo::~CSpaceCheckCommandLineInfo() = default;

void CSpaceCheckCommandLineInfo::ParseParam(const char* pszParam, int bFlag, int /*bLast*/) {
    if (bFlag) {
        OnSwitch(pszParam);
    } else {
        OnParameter(pszParam);
    }
}

void CSpaceCheckCommandLineInfo::OnParameter(const char* pszParam) {
    CString* arrFields[] = {&m_strFreeSpace1, &m_strTargetDir1, &m_strFreeSpace2, &m_strTargetDir2};
    if (!FillFirstEmpty(arrFields, pszParam) && pszParam[0] != '\0') m_bParameterDropped = true;
}

void CSpaceCheckCommandLineInfo::OnSwitch(const char* pszParam) {
    CString* arrFields[] = {&m_strSwitch1, &m_strSwitch2};
    FillFirstEmpty(arrFields, pszParam);
}
