#include "topten/topten.h"

#include "app/door_state.h"
#include "door/keys.h"
#include "door/output.h"
#include "door/output_abort.h"
#include "game/questions.h"
#include "game/timing.h"
#include "platform/dos/dos.h"
#include "platform/runtime/number.h"
#include "platform/runtime/path.h"
#include "platform/runtime/random.h"
#include "platform/textfile/textfile.h"
#include "sharedfile/sharedfile.h"
#include "topten/bulletin_lock.h"

namespace {
constexpr int32_t kPromptSeconds = 45;
constexpr int32_t kSecondsPerDay = 86400;

DosHandle g_lock_handle = 0;
bool g_locked = false;

PString WithExtension(const char* extension) { return DoorState.DisplayBase + extension; }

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

// Reads the entry lines of an open plain bulletin into the list; lines it
// does not supply keep what they hold, lines past the tenth are ignored.
void ReadEntryLines() {
  PString skipped;
  TextReadLn(TopTenText, skipped, 255);
  TextReadLn(TopTenText, skipped, 255);
  for (int i = 1; i <= TopTenSize && !TextEof(TopTenText); ++i) TextReadLn(TopTenText, TopTenList.Lines[i], 255);
  TextClose(TopTenText);
  IOResult();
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
    // A wait that spans midnight counts on from the day's end.
    if (waited < 0) waited += kSecondsPerDay;
    if (waited > kPromptSeconds) return 0;
  }
}

uint8_t RandomBulletinColour() {
  uint32_t colour;
  do {
    colour = RandomBelow(37);
  } while (colour < 31);
  return static_cast<uint8_t>(colour);
}

// Writes one bulletin to a new file beside it and renames that over the old
// one once it is complete on disk: readers never see a bulletin cut short,
// and a failed write leaves the old one as it was.
bool WriteBulletin(const PString& name, bool colour) {
  PString temporary = WithExtension(".$$$");
  AssignShared(TopTenText, temporary);
  TextRewrite(TopTenText);
  if (IOResult() != 0) return false;
  uint32_t expected = 0;
  auto write_line = [&](const PString& text) {
    PString line = text;
    if (colour) {
      PString wrapped = PString("\x1b[") + IntText(RandomBulletinColour()) + ";40;1m" + text + "\x1b[0;40m";
      line = wrapped;
    }
    TextWriteLn(TopTenText, line);
    expected += static_cast<uint32_t>(line.size() + 2);
  };
  write_line(DoorState.HeaderLine);
  write_line(ReviewTitle);
  for (int i = 1; i <= TopTenSize; ++i) write_line(TopTenList.Lines[i]);
  TextClose(TopTenText);
  bool written = IOResult() == 0;

  DosHandle handle;
  if (written && DosOpen(temporary.view(), DosAccessRead | DosShareDenyNone, handle) == 0) {
    uint32_t size = 0;
    written = DosSeek(handle, 0, 2, size) == 0 && size == expected && DosCommit(handle) == 0;
    DosClose(handle);
  } else {
    written = false;
  }
  if (!written || DosRename(temporary.view(), name.view()) != 0) {
    DosDelete(temporary.view());
    return false;
  }
  return true;
}
}  // namespace

PString PlainBulletinName() { return DoorState.DisplayBase + DoorState.BulletinExtension; }
PString ColourBulletinName() { return WithExtension(".CLR"); }

void LockBulletins() {
  if (g_locked) return;
  PString name = WithExtension(".LCK");
  uint16_t error = DosOpen(name.view(), DosAccessReadWrite | DosShareDenyNone, g_lock_handle);
  if (error == DosErrFileNotFound) {
    DosHandle created;
    if (DosCreate(name.view(), 0, created) == 0) DosClose(created);
    error = DosOpen(name.view(), DosAccessReadWrite | DosShareDenyNone, g_lock_handle);
  }
  // Without a lock file (a display folder that does not exist) there is
  // nothing to write either; go on unlocked.
  if (error != 0) return;
  if (DosLockExclusive(g_lock_handle) != 0) {
    DosClose(g_lock_handle);
    return;
  }
  g_locked = true;
}

void UnlockBulletins() {
  if (!g_locked) return;
  DosUnlock(g_lock_handle);
  DosClose(g_lock_handle);
  g_locked = false;
}

void ReloadTopTenList() {
  SetPlaceholders();
  AssignShared(TopTenText, PlainBulletinName());
  TextReset(TopTenText);
  if (IOResult() == 0) ReadEntryLines();
  for (int i = 1; i <= TopTenSize; ++i) TopTenList.Percentages[i] = LinePercentage(TopTenList.Lines[i]);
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
  if (WriteBulletin(PlainBulletinName(), false)) WriteBulletin(ColourBulletinName(), true);
  AssignShared(TopTenText, PlainBulletinName());
}

void ShowTopTen(bool entering) {
  if (!entering) SetPlaceholders();
  if (entering) {
    WriteTopTenFiles();
    UnlockBulletins();
  }
  TextReset(TopTenText);
  if (IOResult() != 0) {
    TextRewrite(TopTenText);
    if (IOResult() != 0) return;
    TextClose(TopTenText);
    IOResult();
  } else {
    ReadEntryLines();
  }

  DoorNewLine();
  WriteColourLn(DoorState.HeaderLine, 2, false);
  WriteColourLn(ReviewTitle, 2, false);
  for (int i = 1; i <= TopTenSize; ++i) {
    WriteColourLn(TopTenList.Lines[i], 2, false);
    TopTenList.Percentages[i] = LinePercentage(TopTenList.Lines[i]);
  }
  if (!entering) {
    DoorNewLine();
    WriteColourLn("  You must answer at least 20 questions to", 1, false);
    WriteColourLn("   be eligible to be a top ten winner!", 1, false);
  }
  DoorNewLine();
  ResumeOutput();
  if (entering) {
    WriteColour("     Press your ENTER key to continue ", 1, false);
    WaitForKey("\r");
  } else {
    WriteColour("     Do you want ANSI/GRAPHICS? [y/n] ", 0, false);
    if (WaitForKey("\rYN") == 'Y') DoorState.CallerHasAnsi = true;
  }
  DoorNewLine();
}
