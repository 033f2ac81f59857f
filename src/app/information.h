// What the door says about itself when a sysop asks, before anything starts.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/config/settings.h"

// A lone --help or -h: the command line, the settings and the sysop keys; a
// lone --version: "zorbelix VERSION". True when `parameters` (without the
// program's name) asked and `out` has the answer; any other parameters keep
// their designed meaning.
bool AnswerInformationRequest(const std::vector<std::string>& parameters, std::ostream& out);

// Takes --config FILE and --show-config out of the parameters; an empty
// result, or what is wrong with them.
std::string TakeSettingsOptions(std::vector<std::string>& parameters, SettingsInput& settings,
                                bool& show_config);

// The version the build gives.
const char* DoorVersion();
