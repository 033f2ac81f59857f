// What the door says about itself when a sysop asks, before anything starts.
#pragma once

#include <ostream>

#include "app/options.h"

// -h/--help: the command line, the settings and the sysop keys; --version:
// "zorbelix VERSION". True when the options asked and `out` has the answer.
bool AnswerInformationRequest(const DoorOptions& options, std::ostream& out);

// The lines of the usage, for a command line that cannot be used.
void WriteUsage(std::ostream& out);

// The version the build gives.
const char* DoorVersion();
