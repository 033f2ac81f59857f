// The review screen: the list as the plain bulletin holds it, shown before
// the game with its ANSI question or after a new entry with the ENTER prompt.
#include <algorithm>

#include "core/door_state.h"
#include "core/file_names.h"
#include "core/seconds.h"
#include "core/sysop.h"
#include "core/text.h"
#include "door/keys.h"
#include "door/output.h"
#include "door/output_abort.h"
#include "game/questions.h"
#include "game/timing.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/runtime/path.h"
#include "platform/textfile/textfile.h"
#include "sharedfile/sharedfile.h"
#include "topten/bulletin_lock.h"
#include "topten/list_bulletin.h"
#include "topten/topten.h"

namespace {
constexpr int32_t kPromptSeconds = 45;

// A visit shows the review twice; a bulletin that cannot be read is told
// once.
void TellSysopOnce(const PString& line) {
  const std::vector<std::string>& told = SysopLines();
  if (std::find(told.begin(), told.end(), line.str()) == told.end()) TellSysop(line);
}

// Opens the plain bulletin for reading; a missing one is created empty.
// Returns false when it can be neither opened nor created; `opened` tells
// whether it is open now (a created one is closed again).
bool OpenPlainBulletin(bool& opened) {
  AssignShared(TopTenText, PlainBulletinName());
  TextReset(TopTenText);
  uint16_t error = IOResult();
  opened = error == 0;
  if (opened) return true;
  // Only a missing bulletin is made, and making it is a write: it needs the
  // lock. Another node may publish its bulletin between the failed open and
  // the create, which would empty it; under the lock the open is tried again
  // and the create only ever makes a file that is missing.
  if (error != DosErrFileNotFound) {
    TellSysopOnce(PString("Top ten: the bulletin ") + FileText(PlainBulletinName()) +
                  " cannot be read: " + FileErrorText(PlainBulletinName(), error) +
                  "; the review is left out.");
    return false;
  }
  if (PString why = LockBulletins(); !why.empty()) {
    // The list in memory is shown all the same; the file waits for a writer.
    TellSysop(PString("Top ten: ") + PlainBulletinName() + " is not made: " + why + ".");
    return true;
  }
  TextReset(TopTenText);
  opened = IOResult() == 0;
  bool usable = opened;
  if (!opened) {
    TextRewrite(TopTenText);
    error = IOResult();
    usable = error == 0;
    if (usable) {
      TextClose(TopTenText);
      IOResult();
    } else {
      TellSysopOnce(PString("Top ten: the bulletin ") + FileText(PlainBulletinName()) +
                    " cannot be made: " + FileErrorText(PlainBulletinName(), error) +
                    "; the review is left out.");
    }
  }
  UnlockBulletins();
  return usable;
}

// Waits for one of `keys` or more than 45 seconds; returns the key or 0.
// The prompt before it has flushed the type-ahead (WritePrompt).
uint8_t WaitForKey(std::string_view keys) {
  int32_t start = ClockSeconds();
  DoorState.LastKey = 0;
  for (;;) {
    uint8_t key = UpCase(PollKey());
    if (key != 0 && keys.find(static_cast<char>(key)) != std::string_view::npos) return key;
    if (ElapsedSeconds(start) > kPromptSeconds) return 0;
    // A script of local keys that has run out counts as the time-out.
    if (!DoorState.RemoteMode && KeyboardInputEnded()) return 0;
  }
}

}  // namespace

void ShowTopTen(ReviewMode mode) {
  if (mode == ReviewMode::NewEntry) {
    PString why = LockBulletins();
    if (why.empty()) why = WriteTopTenFiles();
    UnlockBulletins();
    if (!why.empty()) TellSysop(PString("Top ten: the list is not saved: ") + why + ".");
  } else {
    FillTopTenWithPlaceholders();
  }
  ShowReview(mode);
}

void ShowReview(ReviewMode mode) {
  bool opened;
  if (!OpenPlainBulletin(opened)) return;
  // What was read is shown, even when the reading was cut short.
  if (opened) ReadListLines(TopTenText, TopTenList.Lines);

  ShowListLines(ReviewTitle, TopTenList.Lines);
  TakeTopTenPercentagesFromLines();
  if (mode == ReviewMode::BeforeGame) {
    DoorNewLine();
    WriteColourLn("  You must answer at least 20 questions to", Colour::Blue, Blink::Off);
    WriteColourLn("   be eligible to be a top ten winner!", Colour::Blue, Blink::Off);
  }
  DoorNewLine();
  // An abort skips the rest of the screen, never the prompt.
  ResumeOutput();
  if (mode == ReviewMode::NewEntry) {
    AskForEnter();
  } else {
    WritePrompt("     Do you want ANSI/GRAPHICS? [y/n] ", Colour::Plain);
    if (WaitForKey("\rYN") == 'Y') DoorState.CallerHasAnsi = true;
  }
  DoorNewLine();
}

void ShowListLines(const PString& title, const PString* lines) {
  DoorNewLine();
  WriteColourLn(DoorState.HeaderLine, Colour::Green, Blink::Off);
  WriteColourLn(title, Colour::Green, Blink::Off);
  for (int i = 1; i <= TopTenSize; ++i) WriteColourLn(lines[i], Colour::Green, Blink::Off);
}

void AskForEnter() {
  WritePrompt("     Press your ENTER key to continue ", Colour::Blue);
  WaitForKey("\r");
}
