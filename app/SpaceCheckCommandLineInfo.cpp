/*
 * Sorts the arguments, as they arrive one by one, into positional fields and switch fields. Being
 * empty is the only mark of a free field, so no counter is kept and the order of calls decides
 * which field an argument gets.
 */
#include "app/SpaceCheckCommandLineInfo.h"

namespace {

// Copies pszParam into the first empty field; an empty text changes nothing.
template <int N>
void FillFirstEmpty(CString* (&rFields)[N], const char* pszParam) {
    for (CString* pField : rFields) {
        // After "500", an empty argument is stored in the second field and leaves it empty, so a
        // following "d:\" still lands there.
        if (pField->GetLength() == 0) {
            *pField = pszParam;
            return;
        }
    }
}

}  // namespace

CSpaceCheckCommandLineInfo::CSpaceCheckCommandLineInfo() = default;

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
    FillFirstEmpty(arrFields, pszParam);
}

void CSpaceCheckCommandLineInfo::OnSwitch(const char* pszParam) {
    CString* arrFields[] = {&m_strSwitch1, &m_strSwitch2};
    FillFirstEmpty(arrFields, pszParam);
}
