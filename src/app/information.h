// What the door says about itself when a sysop asks, before anything starts.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// A lone --help or -h: the command line, the settings and the sysop keys; a
// lone --version: "zorbelix VERSION". True when `parameters` (without the
// program's name) asked and `out` has the answer; any other parameters keep
// their designed meaning.
bool AnswerInformationRequest(const std::vector<std::string>& parameters, std::ostream& out);

// The version the build gives.
const char* DoorVersion();
