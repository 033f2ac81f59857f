// zorbelix-questions: turns the sysop's question text into ZORBELIX.DAT and back.
#include <iostream>
#include <string>
#include <vector>

#include "questions/tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  int code = RunQuestionsTool(arguments, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
