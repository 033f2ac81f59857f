// The time-limit file ZORBELIX.LMT; the first two bytes are the caller's
// security level.
#include "core/door_state.h"
#include "core/file_names.h"
#include "fuzz_support.h"
#include "game/timing.h"
#include "sharedfile/sharedfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzz::PowerOn();
  DoorState.SecurityLevel = static_cast<int16_t>(data[0] | (data[1] << 8));
  DoorState.TimeLimitMinutes = 20;
  fuzz::WriteFile(LimitFileName,
                  std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
  AssignShared(LimitText, LimitFileName);
  ReadTimeLimits();
  // Either the limit the drop file gave or one written in the file.
  std::string text = fuzz::ReadFile(LimitFileName);
  if (DoorState.TimeLimitMinutes != 20) FUZZ_CHECK(text.find(',') != std::string::npos);
  return 0;
}
