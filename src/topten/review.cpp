#include "core/door_state.h"
#include "core/file_names.h"
#include "core/seconds.h"
#include "core/text.h"
#include "door/keys.h"
#include "door/output.h"
#include "door/output_abort.h"
#include "game/questions.h"
#include "game/timing.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/runtime/number.h"
#include "platform/runtime/path.h"
#include "platform/runtime/random.h"
#include "platform/textfile/textfile.h"
#include "sharedfile/sharedfile.h"
#include "topten/bulletin_lock.h"
#include "topten/topten.h"

namespace {
constexpr int32_t kPromptSeconds = 45;
constexpr int32_t kSecondsPerDay = 86400;

enum class BulletinKind { Plain, Colour };

void SetPlaceholders() {
  for (int i = 1; i <= TopTenSize; ++i) {
    TopTenList.Lines[i] = PlaceholderEntry;
    TopTenList.Percentages[i] = 0;
  }
}

uint8_t LinePercentage(const PString& line) {
  PString head = line.Left(3);
  // Decimal only: the number in the first three characters, else 0.
  if (head.view().find('$') != std::string_view::npos) return 0;
  return static_cast<uint8_t>(TextToNumber(head.view()).value_or(0) & 0xFF);
}

void SetPercentagesFromLines() {
  for (int i = 1; i <= TopTenSize; ++i)
    TopTenList.Percentages[i] = LinePercentage(TopTenList.Lines[i]);
}

// Reads the entry lines of the open plain bulletin into the list and closes
// it; lines it does not supply keep what they hold, lines past the tenth
// entry are ignored.
void ReadEntryLines() {
  PString skipped;
  TextReadLn(TopTenText, skipped, 255);
  TextReadLn(TopTenText, skipped, 255);
  for (int i = 1; i <= TopTenSize && !TextEof(TopTenText); ++i)
    TextReadLn(TopTenText, TopTenList.Lines[i], 255);
  // A pending result would keep the close from running.
  IOResult();
  TextClose(TopTenText);
  IOResult();
}

// Opens the plain bulletin for reading; a missing one is created empty.
// Returns false when it can be neither opened nor created; `opened` tells
// whether it is open now (a created one is closed again).
bool OpenPlainBulletin(bool& opened) {
  AssignShared(TopTenText, PlainBulletinName());
  TextReset(TopTenText);
  opened = IOResult() == 0;
  if (opened) return true;
  // Another node may publish its bulletin between the failed open and the
  // create, which would empty it. Under the lock, the open is tried again
  // and the create only ever makes a file that is missing.
  LockBulletins();
  TextReset(TopTenText);
  opened = IOResult() == 0;
  bool usable = opened;
  if (!opened) {
    TextRewrite(TopTenText);
    usable = IOResult() == 0;
    if (usable) {
      TextClose(TopTenText);
      IOResult();
    }
  }
  UnlockBulletins();
  return usable;
}

// Waits for one of `keys` or more than 45 seconds; returns the key or 0.
uint8_t WaitForKey(std::string_view keys) {
  int32_t start = ClockSeconds();
  DoorState.LastKey = 0;
  FlushInput();
  for (;;) {
    uint8_t key = UpCase(PollKey());
    if (key != 0 && keys.find(static_cast<char>(key)) != std::string_view::npos) return key;
    int32_t waited = ClockSeconds() - start;
    // The clock starts again at midnight: count on from the day's end.
    if (waited < 0) waited += kSecondsPerDay;
    if (waited > kPromptSeconds) return 0;
    // A script of local keys that has run out counts as the time-out.
    if (!DoorState.RemoteMode && KeyboardInputEnded()) return 0;
  }
}

uint8_t RandomBulletinColour() {
  uint32_t colour;
  do {
    colour = RandomBelow(37);
  } while (colour < 31);
  return static_cast<uint8_t>(colour);
}

// The size of a file on disk once its data is flushed there; false when it
// cannot be had.
bool FlushedSize(const PString& name, uint32_t& size) {
  DosHandle handle;
  if (DosOpen(name.view(), DosAccessRead | DosShareDenyNone, handle) != 0) return false;
  bool known = DosSeek(handle, 0, 2, size) == 0 && DosCommit(handle) == 0;
  DosClose(handle);
  return known;
}

// Writes one bulletin to a new file beside it and renames that over the old
// one once it is complete on disk: readers never see a bulletin cut short,
// and a failed write leaves the old one as it was. The text driver does not
// report a short write (a full disk), so the size on disk is checked.
bool WriteBulletin(const PString& name, BulletinKind kind) {
  PString temporary = BulletinSideName(TemporaryExtension);
  AssignShared(TopTenText, temporary);
  TextRewrite(TopTenText);
  if (IOResult() != 0) return false;
  uint32_t expected = 0;
  auto put = [&](const PString& text) {
    TextWrite(TopTenText, text);
    expected += static_cast<uint32_t>(text.size());
  };
  // Written piece by piece, so that a long line keeps its reset sequence.
  auto put_line = [&](const PString& text) {
    if (kind == BulletinKind::Colour) {
      put(PString("\x1b[") + IntText(RandomBulletinColour()) + ";40;1m");
      put(text);
      put("\x1b[0;40m");
    } else {
      put(text);
    }
    TextWriteLn(TopTenText, PString());
    expected += 2;
  };
  put_line(DoorState.HeaderLine);
  put_line(ReviewTitle);
  for (int i = 1; i <= TopTenSize; ++i) put_line(TopTenList.Lines[i]);
  bool written = IOResult() == 0;
  TextClose(TopTenText);
  written = IOResult() == 0 && written;

  uint32_t size = 0;
  written = written && FlushedSize(temporary, size) && size == expected;
  if (!written || DosRename(temporary.view(), name.view()) != 0) {
    DosDelete(temporary.view());
    return false;
  }
  return true;
}

}  // namespace

PString PlainBulletinName() { return DoorState.DisplayBase + DoorState.BulletinExtension; }
PString ColourBulletinName() { return BulletinSideName(ColourBulletinExtension); }
PString BulletinSideName(const char* extension) { return DoorState.DisplayBase + extension; }

void ReloadTopTenList() {
  SetPlaceholders();
  AssignShared(TopTenText, PlainBulletinName());
  TextReset(TopTenText);
  if (IOResult() == 0) ReadEntryLines();
  SetPercentagesFromLines();
}

void SortTopTen() {
  for (int j = 1; j <= TopTenSize; ++j) {
    for (int k = j - 1; k > 0 && TopTenList.Percentages[k + 1] > TopTenList.Percentages[k]; --k) {
      std::swap(TopTenList.Lines[k], TopTenList.Lines[k + 1]);
      std::swap(TopTenList.Percentages[k], TopTenList.Percentages[k + 1]);
    }
  }
}

void WriteTopTenFiles() {
  SortTopTen();
  if (WriteBulletin(PlainBulletinName(), BulletinKind::Plain))
    WriteBulletin(ColourBulletinName(), BulletinKind::Colour);
  AssignShared(TopTenText, PlainBulletinName());
}

void ShowTopTen(ReviewMode mode) {
  if (mode == ReviewMode::NewEntry) {
    LockBulletins();
    WriteTopTenFiles();
    UnlockBulletins();
  } else {
    SetPlaceholders();
  }
  ShowReview(mode);
}

void ShowReview(ReviewMode mode) {
  bool opened;
  if (!OpenPlainBulletin(opened)) return;
  if (opened) ReadEntryLines();

  DoorNewLine();
  WriteColourLn(DoorState.HeaderLine, Colour::Green, Blink::Off);
  WriteColourLn(ReviewTitle, Colour::Green, Blink::Off);
  for (int i = 1; i <= TopTenSize; ++i)
    WriteColourLn(TopTenList.Lines[i], Colour::Green, Blink::Off);
  SetPercentagesFromLines();
  if (mode == ReviewMode::BeforeGame) {
    DoorNewLine();
    WriteColourLn("  You must answer at least 20 questions to", Colour::Blue, Blink::Off);
    WriteColourLn("   be eligible to be a top ten winner!", Colour::Blue, Blink::Off);
  }
  DoorNewLine();
  // An abort skips the rest of the screen, never the prompt.
  ResumeOutput();
  if (mode == ReviewMode::NewEntry) {
    WriteColour("     Press your ENTER key to continue ", Colour::Blue, Blink::Off);
    WaitForKey("\r");
  } else {
    WriteColour("     Do you want ANSI/GRAPHICS? [y/n] ", Colour::Plain, Blink::Off);
    if (WaitForKey("\rYN") == 'Y') DoorState.CallerHasAnsi = true;
  }
  DoorNewLine();
}
