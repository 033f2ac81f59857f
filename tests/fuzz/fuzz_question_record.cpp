// One question record, as the caller sees it: the question screen of the
// game, which then ends on Q.
#include <cstring>

#include "core/door_state.h"
#include "core/file_names.h"
#include "core/seconds.h"
#include "fuzz_support.h"
#include "game/questionfile.h"
#include "game/questions.h"
#include "platform/console/console.h"
#include "platform/runtime/clock.h"
#include "platform/textfile/textfile.h"
#include "sharedfile/sharedfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PowerOn();
  std::string record(QuestionRecordSize, '\0');
  std::memcpy(record.data(), data, std::min<std::size_t>(size, QuestionRecordSize));
  fuzz::WriteFile(QuestionFileName, record);
  RecordAssign(QuestionFile, QuestionFileName);
  RecordReset(QuestionFile, QuestionRecordSize);
  FUZZ_CHECK(IOResult() == 0);
  DoorState.LastQuestionIndex = 0;
  DoorState.LocalMode = true;
  DoorState.TimeLimitMinutes = 10;
  DoorState.StartSeconds = ClockSeconds();
  ConsoleWindow(1, 1, 80, 24);
  // The prompt drops keys typed before it: this one comes a second later.
  PushKeysAt(ClockMonotonicMs() + 1, "Q");
  RunQuestions();
  FUZZ_CHECK(DoorState.QuitRequested);
  FUZZ_CHECK(DoorState.RightCount == 0 && DoorState.WrongCount == 0);
  // A record is the sysop's text and goes out as the design has it, tabs and
  // escape sequences included, so it may reach the status row; never beyond
  // the screen.
  FUZZ_CHECK(CursorRow() >= 1 && CursorRow() <= ScreenRows);
  RecordClose(QuestionFile);
  IOResult();
  return 0;
}
