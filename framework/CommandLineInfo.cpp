/*
 * Gives the default handling of switches and of the file name, one argument per call. ParseParam
 * is pure virtual in the class, so this body runs only when a derived class calls it by its
 * qualified name.
 */
#include "framework/CommandLineInfo.h"

#include <string.h>

CCommandLineInfo::CCommandLineInfo()
    : m_bShowSplash(1), m_bRunEmbedded(0), m_bRunAutomated(0), m_nShellCommand(FileNew) {}

CCommandLineInfo::~CCommandLineInfo() = default;

void CCommandLineInfo::ParseParam(const char* pszParam, int bFlag, int /*bLast*/) {
    if (bFlag) {
        if (strcmp(pszParam, "Embedding") == 0) {
            m_bRunEmbedded = 1;
            m_bShowSplash = 0;
        } else if (strcmp(pszParam, "Automation") == 0) {
            m_bRunAutomated = 1;
            m_bShowSplash = 0;
        } else if (strcmp(pszParam, "p") == 0) {
            m_nShellCommand = FilePrint;
        } else if (strcmp(pszParam, "Unregister") == 0) {
            m_nShellCommand = AppUnregister;
        }
    } else if (m_strFileName.IsEmpty()) {
        m_strFileName = pszParam;
        // A print or unregister switch seen earlier keeps its command; one seen later replaces
        // FileOpen.
        if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
    }
}
