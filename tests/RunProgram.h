// The program run as the process start-up runs it, for the tests and the
// fuzzer: a new application object through the framework's main routine.
#pragma once

#include <string>
#include <vector>

#include "system/System.h"

// Runs roomgauge.exe with the arguments arrArgs (the program's name is put in
// front), with rSystem answering, and returns the exit status.
int RunProgram(CSystem& rSystem, const std::vector<std::string>& arrArgs);
