// zorbelix-league's command line: export, import, show and status.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Exit codes: 0 done, 1 it could not be done (a setting, a file), 2 bad usage.
constexpr int LeagueOk = 0;
constexpr int LeagueProblem = 1;
constexpr int LeagueUsage = 2;

// `arguments` without the program name. Results go to `out`, problems to
// `err` and, for the sysop, to the door's log.
int RunLeagueTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
