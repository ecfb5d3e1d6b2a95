/*
 * Turns argument strings into a null-ended C vector and runs a new application object on it.
 */
#include "tests/RunProgram.h"

#include "app/SpaceCheckApp.h"

int RunProgram(CSystem& rSystem, const std::vector<std::string>& arrArgs) {
    CSpaceCheckApp app;
    std::vector<const char*> arrArgv{"roomgauge.exe"};
    for (const std::string& strArg : arrArgs) arrArgv.push_back(strArg.c_str());
    arrArgv.push_back(nullptr);  // as the C run-time ends the vector
    // The closing null is not counted: two arguments give 3.
    return AfxWinMain(app, rSystem, static_cast<int>(arrArgv.size() - 1), arrArgv.data());
}
