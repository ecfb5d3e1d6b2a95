// The program's one application object; the framework's main routine runs it.
#include "app/SpaceCheckApp.h"

CSpaceCheckApp theApp;
