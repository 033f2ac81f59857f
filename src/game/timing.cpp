#include "game/timing.h"

#include <limits>

#include "core/door_state.h"
#include "core/fatal.h"
#include "core/file_names.h"
#include "core/seconds.h"
#include "core/text.h"
#include "door/output.h"
#include "game/questions.h"
#include "platform/dos/dos.h"
#include "platform/runtime/number.h"
#include "platform/textfile/textfile.h"

namespace {
// A limit-file number: valid only within the 16-bit signed range, so that an
// oversized value is skipped rather than wrapped to some other limit.
bool LimitNumber(std::string_view text, int16_t& value) {
  auto n = TextToNumber(text);
  if (!n || *n < std::numeric_limits<int16_t>::min() || *n > std::numeric_limits<int16_t>::max())
    return false;
  value = static_cast<int16_t>(*n);
  return true;
}

}  // namespace

int16_t MinutesLeft() {
  int32_t played = ElapsedSeconds(DoorState.StartSeconds) / 60;
  return static_cast<int16_t>(DoorState.TimeLimitMinutes - played);
}

void ShowPlayTime() {
  int16_t played = static_cast<int16_t>(ElapsedSeconds(DoorState.StartSeconds) / 60);
  PString text = PString("You have been playing ") + IntText(played);
  text += played == 1 ? " minute with " : " minutes with ";
  text += IntText(MinutesLeft());
  text += " remaining.";
  WriteColourLn(text, Colour::Yellow, Blink::Off);
}

void ReadTimeLimits() {
  TextReset(LimitText);
  if (IOResult() != 0) {
    TextClose(LimitText);
    IOResult();
    return;
  }
  for (;;) {
    bool at_end = TextEof(LimitText);
    if (uint16_t code = IOResult()) FatalIoError("reading", LimitFileName, code);
    if (at_end) break;
    PString line;
    TextReadLn(LimitText, line, 255);
    if (uint16_t code = IOResult()) FatalIoError("reading", LimitFileName, code);
    line = TrimSpaces(line);
    std::string_view v = line.view();
    std::size_t comma = v.find(',');
    std::string_view security =
        comma == std::string_view::npos ? std::string_view() : v.substr(0, comma);
    int16_t level;
    if (!LimitNumber(security, level) || level != DoorState.SecurityLevel) continue;
    int16_t minutes;
    if (!LimitNumber(v.substr(comma + 1), minutes)) continue;
    DoorState.TimeLimitMinutes = minutes;
    break;
  }
  TextClose(LimitText);
  IOResult();
}
