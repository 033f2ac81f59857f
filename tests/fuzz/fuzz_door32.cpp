// DOOR32.SYS as another BBS leaves it, as lines, read into the caller's
// facts. The first byte chooses which name is taken and how the time left
// is counted.
#include "dropfile_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  NameSource names = (data[0] & 1) ? NameSource::Real : NameSource::Alias;
  TimeUnit unit = static_cast<TimeUnit>((data[0] >> 1) % 3);
  const auto read = [&](const std::vector<std::string>& lines) {
    DropFileFacts facts;
    return ReadDoor32(lines, names, unit, facts);
  };
  std::vector<std::string> lines = fuzz::LinesOf(data + 1, size - 1);
  DropFileFacts facts;
  std::optional<DropFileProblem> problem = ReadDoor32(lines, names, unit, facts);
  if (problem) {
    // Lines 1 to 10 must all be there; 11, the node, may be left out.
    fuzz::CheckProblem(lines, *problem, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, read);
  } else {
    fuzz::CheckFacts(facts);
    FUZZ_CHECK(facts.CallerSpeed > 0);
    if (unit == TimeUnit::Minutes) FUZZ_CHECK(!facts.TimeWasSeconds);
    if (unit == TimeUnit::Seconds) FUZZ_CHECK(facts.TimeWasSeconds);
  }
  // Whatever the lines look like, guessing the format from them is safe.
  (void)DropFileFormatOf("", lines);
  return 0;
}
