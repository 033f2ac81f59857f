#include "game/questions.h"

#include <cstdio>

#include "app/door_state.h"
#include "door/carrier.h"
#include "door/keys.h"
#include "door/output.h"
#include "door/output_abort.h"
#include "game/questionfile.h"
#include "game/timing.h"
#include "platform/console/console.h"
#include "platform/runtime/path.h"
#include "platform/runtime/random.h"

namespace {
constexpr uint8_t kTimeoutLimit = 13;

void Dashes() {
  for (int i = 0; i < 50; ++i) WriteColour("-", 0, false);
  DoorNewLine();
}

void ShowQuestionLine(const uint8_t* field) {
  // The marker is the byte after the length, even when the length is 0.
  uint8_t marker = field[1];
  if (marker == '\\') return;
  if (marker == ';') {
    DoorNewLine();
    return;
  }
  WriteColourLn(FieldText(field, 60), 5, false);
}
}  // namespace

PString IntText(int32_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", static_cast<int>(n));
  return PString(buf);
}

PString PadRight(const PString& text, uint8_t width) {
  PString out = text;
  if (text.size() <= width)
    for (std::size_t i = text.size(); i <= width; ++i) out += ' ';
  return out;
}

PString ZeroPad2(const PString& text) {
  PString out = text;
  while (out.size() < 2) out = '0' + out;
  return out;
}

void AskKey(uint8_t& key, const PString& allowed) {
  int32_t start = ClockSeconds();
  key = 0;
  FlushInput();
  for (;;) {
    key = UpCase(PollKey());
    if (!CarrierOk()) return;
    if (key != 0 && allowed.view().find(static_cast<char>(key)) != std::string_view::npos) return;
    if (ClockSeconds() - start > DoorState.AnswerSeconds) return;
    // A script of local keys that has run out quits, so that it always ends.
    if (!DoorState.RemoteMode && KeyboardInputEnded()) {
      key = allowed.view().find('Q') != std::string_view::npos ? 'Q' : 0;
      return;
    }
  }
}

void RunQuestions() {
  int16_t index =
      static_cast<int16_t>(RandomBelow(static_cast<uint32_t>(DoorState.LastQuestionIndex + 1)));
  while (!DoorState.QuitRequested && CarrierOk() && MinutesLeft() > 2 &&
         DoorState.TimeoutRun < kTimeoutLimit) {
    ReadQuestion(index);
    CarrierOk();

    WriteColourLn(DoorState.HeaderLine, 7, false);
    ShowPlayTime();
    Dashes();
    WriteColour(PadRight(PString("RIGHT: ") + IntText(DoorState.RightCount), 35), 7, false);
    WriteColourLn(PString("WRONG: ") + IntText(DoorState.WrongCount), 4, false);
    Dashes();

    DoorNewLine();
    WriteColourLn("QUESTION:", 3, false);
    ShowQuestionLine(CurrentQuestion.QuestionLines[0]);
    ShowQuestionLine(CurrentQuestion.QuestionLines[1]);
    DoorNewLine();
    for (int n = 1; n <= 4; ++n) {
      PString text =
          PString("<") + IntText(n) + "> " + FieldText(CurrentQuestion.Answers[n - 1], 30);
      if (n % 2 == 1)
        WriteColour(PadRight(text, 35), 5, false);
      else
        WriteColourLn(text, 5, false);
    }
    DoorNewLine();

    ResumeOutput();
    WriteColour("Enter Answer: [1,2,3,4,<Q>uit to TORVANEX]? ", 6, false);
    AskKey(DoorState.LastKey, "1234Q");
    if (DoorState.LastKey == 'Q') DoorState.QuitRequested = true;
    WriteColourLn(PString::OfChar(DoorState.LastKey), 1, false);
    DoorNewLine();
    if (DoorState.LastKey != 0) DoorState.TimeoutRun = 0;

    // Only an answer key can be right: a damaged record whose right-answer
    // byte is 0 or 'Q' must not turn a time-out or the quit into a point.
    bool answered = DoorState.LastKey >= '1' && DoorState.LastKey <= '4';
    if (answered && DoorState.LastKey == CurrentQuestion.RightAnswer) {
      ++DoorState.RightCount;
      WriteColourLn("You are right!", 7, true);
      DoorNewLine();
    } else if (DoorState.QuitRequested) {
      // The quitting key is not counted.
    } else if (DoorState.LastKey == 0) {
      WriteColourLn("Timed Out!", 4, true);
      ++DoorState.TimeoutRun;
      ++DoorState.WrongCount;
      DoorNewLine();
    } else {
      WriteColourLn("Sorry, you are wrong!", 4, false);
      ++DoorState.WrongCount;
      DoorNewLine();
    }
  }
  if (DoorState.TimeoutRun >= 12 && !DoorState.LocalMode) HangUp();
}
