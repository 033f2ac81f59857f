#include "game/questions.h"

#include <cstdio>

#include "core/door_state.h"
#include "core/seconds.h"
#include "core/text.h"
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
void Dashes() {
  const PString dash("-");
  for (int i = 0; i < 50; ++i) WriteColour(dash, Colour::Plain, Blink::Off);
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
  WriteColourLn(FieldText(field, 60), Colour::Magenta, Blink::Off);
}
}  // namespace

void AskKey(uint8_t& key, const PString& allowed, TypeAhead type_ahead) {
  int32_t start = ClockSeconds();
  key = 0;
  if (type_ahead == TypeAhead::Flush) FlushInput();
  for (;;) {
    key = UpCase(PollKey());
    if (!CarrierOk()) return;
    if (key != 0 && allowed.view().find(static_cast<char>(key)) != std::string_view::npos) return;
    if (ElapsedSeconds(start) > DoorState.AnswerSeconds) return;
    // A script of local keys that has run out quits, so that it always ends.
    if (!DoorState.RemoteMode && KeyboardInputEnded()) {
      key = allowed.view().find('Q') != std::string_view::npos ? 'Q' : 0;
      return;
    }
  }
}

namespace {
// The score block, the question and its four answers in two columns.
void ShowQuestionScreen() {
  WriteColourLn(DoorState.HeaderLine, Colour::White, Blink::Off);
  ShowPlayTime();
  Dashes();
  WriteColour(PadRight(PString("RIGHT: ") + IntText(DoorState.RightCount), 35), Colour::White,
              Blink::Off);
  WriteColourLn(PString("WRONG: ") + IntText(DoorState.WrongCount), Colour::Red, Blink::Off);
  Dashes();

  DoorNewLine();
  WriteColourLn("QUESTION:", Colour::Cyan, Blink::Off);
  ShowQuestionLine(CurrentQuestion.QuestionLines[0]);
  ShowQuestionLine(CurrentQuestion.QuestionLines[1]);
  DoorNewLine();
  for (int n = 1; n <= 4; ++n) {
    PString text = PString("<") + IntText(n) + "> " + FieldText(CurrentQuestion.Answers[n - 1], 30);
    if (n % 2 == 1)
      WriteColour(PadRight(text, 35), Colour::Magenta, Blink::Off);
    else
      WriteColourLn(text, Colour::Magenta, Blink::Off);
  }
  DoorNewLine();
}

// The verdict on LastKey and the counters it moves.
void JudgeAnswer() {
  // Only an answer key can be right: a damaged record whose right-answer
  // byte is 0 or 'Q' must not turn a time-out or the quit into a point.
  bool answered = DoorState.LastKey >= '1' && DoorState.LastKey <= '4';
  if (answered && DoorState.LastKey == CurrentQuestion.RightAnswer) {
    ++DoorState.RightCount;
    WriteColourLn("You are right!", Colour::White, Blink::On);
    DoorNewLine();
  } else if (DoorState.QuitRequested) {
    // The quitting key is not counted.
  } else if (DoorState.LastKey == 0) {
    WriteColourLn("Timed Out!", Colour::Red, Blink::On);
    ++DoorState.TimeoutRun;
    ++DoorState.WrongCount;
    DoorNewLine();
  } else {
    WriteColourLn("Sorry, you are wrong!", Colour::Red, Blink::Off);
    ++DoorState.WrongCount;
    DoorNewLine();
  }
}
}  // namespace

void RunQuestions() {
  int16_t index =
      static_cast<int16_t>(RandomBelow(static_cast<uint32_t>(DoorState.LastQuestionIndex + 1)));
  while (!DoorState.QuitRequested && CarrierOk() && MinutesLeft() > ReservedMinutes &&
         DoorState.TimeoutRun < TimeoutRunLimit) {
    ReadQuestion(index);
    CarrierOk();
    ShowQuestionScreen();

    ResumeOutput();
    WritePrompt(PString("Enter Answer: [1,2,3,4,<Q>uit to ") + DoorState.BbsName + "]? ",
                Colour::Yellow);
    AskKey(DoorState.LastKey, "1234Q", TypeAhead::FlushedByPrompt);
    if (DoorState.LastKey == 'Q') DoorState.QuitRequested = true;
    WriteColourLn(PString::OfChar(DoorState.LastKey), Colour::Blue, Blink::Off);
    DoorNewLine();
    if (DoorState.LastKey != 0) DoorState.TimeoutRun = 0;
    JudgeAnswer();
  }
  if (DoorState.TimeoutRun >= 12 && !DoorState.LocalMode) HangUp();
}
