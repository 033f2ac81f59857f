// The command line: parameters split at line feeds and zero bytes.
#include <vector>

#include "app/program.h"
#include "core/door_state.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PowerOn();
  std::vector<PString> parameters;
  for (std::string_view argument : fuzz::ArgumentsOf(data, size, 64))
    parameters.emplace_back(argument);
  ParseCommandLine(parameters);
  // The display base: 67 characters of folder and 8 of name, upper case.
  FUZZ_CHECK(DoorState.DisplayBase.size() <= 75);
  for (std::size_t i = 0; i < DoorState.DisplayBase.size(); ++i)
    FUZZ_CHECK(DoorState.DisplayBase[i] < 'a' || DoorState.DisplayBase[i] > 'z');
  return 0;
}
