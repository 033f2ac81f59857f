// Helpers for the tests of zorbelix-questions: a scratch folder and a run of
// the command line with its output captured.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "questions/tool.h"
#include "scratch_folder.h"

// A scratch folder of its own for each test, used by path.
class ToolFolder : public ScratchFolder {
 public:
  ToolFolder() : ScratchFolder("zxq") {}
};

struct ToolRun {
  int Code;
  std::string Out;
  std::string Err;
};

inline ToolRun RunTool(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  int code = RunQuestionsTool(arguments, out, err);
  return {code, out.str(), err.str()};
}
