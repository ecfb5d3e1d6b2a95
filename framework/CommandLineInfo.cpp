#include "framework/CommandLineInfo.h"

CCommandLineInfo::CCommandLineInfo()
    : m_bShowSplash(1), m_bRunEmbedded(0), m_bRunAutomated(0), m_nShellCommand(FileNew) {}

CCommandLineInfo::~CCommandLineInfo() = default;
