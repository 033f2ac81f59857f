// DOOR.SYS as another BBS leaves it (31 or 52 lines, or anything), as lines,
// read into the caller's facts. The first byte chooses which name is taken.
#include "dropfile_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  NameSource names = (data[0] & 1) ? NameSource::Real : NameSource::Alias;
  const auto read = [&](const std::vector<std::string>& lines) {
    DropFileFacts facts;
    return ReadDoorSys(lines, names, facts);
  };
  std::vector<std::string> lines = fuzz::LinesOf(data + 1, size - 1);
  DropFileFacts facts;
  std::optional<DropFileProblem> problem = ReadDoorSys(lines, names, facts);
  if (problem) {
    // The port, the speed, the name, the security level, the minutes left
    // and the graphics line; the rest may be missing.
    fuzz::CheckProblem(lines, *problem, {1, 2, 10, 15, 19, 20}, {36}, read);
  } else {
    fuzz::CheckFacts(facts);
    FUZZ_CHECK(facts.CommType == (facts.LocalPort ? 0 : 1));
  }
  return 0;
}
