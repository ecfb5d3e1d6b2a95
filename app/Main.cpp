// The program's one application object; the process start-up hands it to the
// framework's main routine.
#include "app/SpaceCheckApp.h"
#include "system/NeverDestroyed.h"

namespace {
CNeverDestroyed<CSpaceCheckApp> theApp;
}  // namespace

CWinApp& AfxGetApp() { return theApp.Get(); }
