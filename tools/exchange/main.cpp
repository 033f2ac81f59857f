// zorbelix-league: carries a board's top ten to the league's hub and the
// league's list back, in packets that binkd (or a plain folder) carries.
#include <iostream>
#include <string>
#include <vector>

#include "exchange/tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  int code = RunLeagueTool(arguments, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
