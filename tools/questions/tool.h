// The commands of zorbelix-questions: build, check and dump.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Exit codes: 0 done, 1 problems in the files (or unreadable, unwritable), 2 bad usage.
constexpr int ToolOk = 0;
constexpr int ToolProblems = 1;
constexpr int ToolUsage = 2;

// `arguments` without the program name. Results go to `out`, problems and
// usage errors to `err`.
int RunQuestionsTool(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err);
