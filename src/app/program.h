// The program's entry and its exit: start-up, command line, the fixed order
// of screens, the closing messages and the exit handler.
#pragma once

#include <vector>

#include "platform/runtime/pstring.h"

// Runs the whole door; ends through Halt with the exit code.
[[noreturn]] void DoorMain(int argc, char** argv);

// Start-up steps 3-7 and the command line, without the platform start.
void ParseCommandLine(const std::vector<PString>& parameters);
void ShowBanner();
void ExitHandler();
// Installs ExitHandler in front of the hook in place.
void InstallExitHandler();
// No exit handler installed, no data files found; for start-up and tests.
void ResetProgram();
