// What the DOOR32.SYS and DOOR.SYS targets share: the input as the lines of
// a file, and the checks every reading must pass whatever the lines hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "door/dropfile_formats.h"
#include "fuzz_support.h"

namespace fuzz {

// Lines end at LF; a CR before it stays, as a file from DOS brings it.
inline std::vector<std::string> LinesOf(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(data[i]);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A problem names a line of the file or, when the file is too short, the
// first line the format needs that the file lacks. Lines are judged in order
// and the first problem wins: the lines before the one named were fine, so
// with every line from there on emptied the file fails no earlier (or not at
// all). `ahead` are lines that an earlier line's verdict looks forward to
// (DOOR.SYS takes the alias of line 36 when line 10 has no name); they stay.
template <typename Read>
void CheckProblem(const std::vector<std::string>& lines, const DropFileProblem& problem,
                  std::initializer_list<int> needed, std::initializer_list<int> ahead, Read read) {
  int size = static_cast<int>(lines.size());
  FUZZ_CHECK(problem.Line >= 1);
  FUZZ_CHECK(!problem.Expected.empty());
  if (problem.Line > size) {
    int first_missing = 0;
    for (int line : needed)
      if (line > size) {
        first_missing = line;
        break;
      }
    FUZZ_CHECK(problem.Line == first_missing);
    return;
  }
  std::vector<std::string> emptied = lines;
  for (int line = problem.Line; line <= size; ++line)
    if (std::find(ahead.begin(), ahead.end(), line) == ahead.end()) emptied[line - 1].clear();
  std::optional<DropFileProblem> again = read(emptied);
  if (again) FUZZ_CHECK(again->Line >= problem.Line);
}

// The caller's facts of a file that was read whole.
inline void CheckFacts(const DropFileFacts& f) {
  FUZZ_CHECK(!f.CallerName.empty());
  FUZZ_CHECK(f.SecurityLevel >= 0);
  FUZZ_CHECK(f.TimeLimitMinutes >= 0);
  FUZZ_CHECK(f.CallerSpeed >= 0);
  FUZZ_CHECK(f.CommType >= 0 && f.CommType <= 2);
  FUZZ_CHECK(f.Handle >= -1);
  FUZZ_CHECK(f.Node == 0 || (f.Node >= 1 && f.Node <= 9999));
}

}  // namespace fuzz
