// The program's one application object; the process start-up hands it to the
// framework's main routine.
#include "app/SpaceCheckApp.h"

namespace {
CSpaceCheckApp theApp;
}  // namespace

CWinApp& AfxGetApp() { return theApp; }
