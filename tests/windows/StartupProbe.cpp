// A Windows program built as roomgauge.exe is (no C run-time; the framework's
// process start-up, framework/StartupWin32.cpp), run under Wine by CTest with
// the arguments: one "two words" quote\"d
// It checks that the start-up runs the static constructors as the C run-time
// does (an object given an initialisation priority before the others, though
// defined after them), all before the framework's main routine, and hands
// over the command line split. Exit status 0 when all held, else the number of
// the first check that failed; a start-up that ran no constructor ends the
// run in a fault, at the first call through the unbuilt object.
#include <cstring>

#include "framework/WinApp.h"

namespace {

int s_nStep = 0;

struct CBuiltFirst {
    CBuiltFirst() : m_nStep(++s_nStep) {}
    int m_nStep;
};
extern CBuiltFirst s_builtFirst;

class CArgumentList : public CCommandLineInfo {
public:
    void ParseParam(const char* pszParam, int bFlag, int) override {
        if (m_nCount < 3) m_arrArgs[m_nCount] = bFlag ? nullptr : pszParam;
        ++m_nCount;
    }
    const char* m_arrArgs[3] = {};
    int m_nCount = 0;
};

class CProbeApp : public CWinApp {
public:
    CProbeApp() : m_nBuiltAt(++s_nStep), m_nRanAt(0) {}

    BOOL InitInstance() override {
        m_nRanAt = ++s_nStep;
        return FALSE;
    }

    int ExitInstance() override {
        if (s_builtFirst.m_nStep != 1 || m_nBuiltAt != 2) return 1;
        if (m_nRanAt != 3) return 2;
        CArgumentList args;
        ParseCommandLine(args);
        if (args.m_nCount != 3) return 3;
        const char* const arrWant[3] = {"one", "two words", "quote\"d"};
        for (int i = 0; i < 3; i++) {
            if (args.m_arrArgs[i] == nullptr || strcmp(args.m_arrArgs[i], arrWant[i]) != 0) {
                return 4 + i;
            }
        }
        return 0;
    }

private:
    int m_nBuiltAt;
    int m_nRanAt;
} theProbe;

// Its own constructor section, which the linker sorts after the plain ones.
CBuiltFirst s_builtFirst __attribute__((init_priority(101)));

}  // namespace

CWinApp& AfxGetApp() { return theProbe; }
