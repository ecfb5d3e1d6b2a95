// Process entry on Windows: the command line is split here, by the rules of
// the C run-time start-up, in the system's ANSI code page, and the system
// itself answers the calls.
#include "framework/CommandLineSplit.h"
#include "framework/WinApp.h"
#include "win32/windows/WindowsApi.h"

namespace {
int IsAnsiLeadByte(unsigned char ch) { return IsDBCSLeadByte(ch) ? 1 : 0; }
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CCommandLineArgs args;
    AfxSplitCommandLine(GetCommandLineA(), IsAnsiLeadByte, args);
    CWindowsApi system;
    return AfxWinMain(AfxGetApp(), system, args.GetCount(), args.GetVector());
}
