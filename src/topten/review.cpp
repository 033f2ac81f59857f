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
#include "platform/runtime/number.h"
#include "platform/runtime/path.h"
#include "platform/runtime/random.h"
#include "platform/textfile/textfile.h"
#include "sharedfile/sharedfile.h"
#include "topten/bulletin_lock.h"
#include "topten/topten.h"

namespace {
constexpr int32_t kPromptSeconds = 45;
// Where a bulletin is written before it replaces the old one: the first of
// these names beside it that is free. A stale one of ours (a file left by a
// node that was killed while writing) is removed under the lock first;
// anything else at such a name (a link, a folder) is left alone and passed by.
constexpr const char* kTemporaryExtensions[] = {TemporaryExtension,
                                                ".$$0",
                                                ".$$1",
                                                ".$$2",
                                                ".$$3",
                                                ".$$4",
                                                ".$$5",
                                                ".$$6",
                                                ".$$7",
                                                ".$$8",
                                                ".$$9"};

enum class BulletinKind { Plain, Colour };

void SetPlaceholders() {
  for (int i = 1; i <= TopTenSize; ++i) {
    TopTenList.Lines[i] = PlaceholderEntry;
    TopTenList.Percentages[i] = 0;
  }
}

uint8_t LinePercentage(const PString& line) {
  PString head = line.Left(3);
  // Decimal only: the number in the first three characters, else 0. A
  // percentage no entry can have (a damaged or hand-edited line) counts as
  // no number, so that it never outranks real entries.
  if (head.view().find('$') != std::string_view::npos) return 0;
  int32_t value = TextToNumber(head.view()).value_or(0);
  return value >= 0 && value <= 100 ? static_cast<uint8_t>(value) : 0;
}

void SetPercentagesFromLines() {
  for (int i = 1; i <= TopTenSize; ++i)
    TopTenList.Percentages[i] = LinePercentage(TopTenList.Lines[i]);
}

// Reads the entry lines of the open plain bulletin into the list and closes
// it; lines it does not supply keep what they hold, lines past the tenth
// entry are ignored. Control bytes are kept out of the list, so neither a
// caller's terminal nor a bulletin written back gets them. Returns 0, or the
// error that cut the reading short.
uint16_t ReadEntryLines() {
  PString skipped;
  TextReadLn(TopTenText, skipped, 255);
  TextReadLn(TopTenText, skipped, 255);
  for (int i = 1; i <= TopTenSize && !TextEof(TopTenText); ++i) {
    TextReadLn(TopTenText, TopTenList.Lines[i], 255);
    TopTenList.Lines[i] = WithoutControls(TopTenList.Lines[i]);
  }
  // A pending result would keep the close from running.
  uint16_t error = IOResult();
  TextClose(TopTenText);
  IOResult();
  return error;
}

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

uint8_t RandomBulletinColour() {
  uint32_t colour;
  do {
    colour = RandomBelow(37);
  } while (colour < 31);
  return static_cast<uint8_t>(colour);
}

// The size of a file on disk once its data is flushed there; 0, or the
// error that kept it from being had.
uint16_t FlushedSize(const PString& name, uint32_t& size) {
  DosHandle handle;
  if (uint16_t error = DosOpen(name.view(), DosAccessRead | DosShareDenyNone, handle)) return error;
  uint16_t error = DosSeek(handle, 0, 2, size);
  if (error == 0) error = DosCommit(handle);
  uint16_t closed = DosClose(handle);
  return error != 0 ? error : closed;
}

// The folder part of a rooted host path, with its last separator.
PString FolderPart(const std::string& path) {
  return PString(std::string_view(path).substr(0, path.rfind('/') + 1));
}

// Makes a new temporary file in `folder` for a bulletin named `base` and
// binds TopTenText to it, open for writing; returns 0 or the create's error.
uint16_t CreateTemporary(const PString& folder, const PString& base, PString& temporary) {
  // What a visit that was killed left behind goes first. There rarely is
  // any, and one search says so at the cost of one look at the folder.
  DosFound left;
  if (DosFindFirst((folder + base + ".$$?").view(), 0, left) == 0)
    for (const char* extension : kTemporaryExtensions)
      DosDelete((folder + base + extension).view());
  uint16_t error = DosErrFileExists;
  for (const char* extension : kTemporaryExtensions) {
    temporary = folder + base + extension;
    AssignShared(TopTenText, temporary);
    RewriteNew(TopTenText);
    error = IOResult();
    if (error != DosErrFileExists) return error;
  }
  return error;
}

// Writes one bulletin to a new file beside it and renames that over the old
// one once it is complete on disk: readers never see a bulletin cut short,
// and a failed write leaves the old one as it was. A bulletin that is a
// link is written where the link leads, so the link stays. The text driver
// does not report a short write (a full disk), so the size on disk is
// checked. Returns 0 or the DOS error that stopped it.
uint16_t WriteBulletin(const PString& name, BulletinKind kind) {
  std::string target;
  if (uint16_t error = DosTrueName(name.view(), target)) return error;
  PString folder = FolderPart(target);
  PString base = PString(std::string_view(target).substr(folder.size()));
  if (std::size_t dot = base.view().find('.'); dot != std::string_view::npos) base = base.Left(dot);
  PString temporary;
  if (uint16_t error = CreateTemporary(folder, base, temporary)) return error;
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
  uint16_t error = IOResult();
  TextClose(TopTenText);
  if (uint16_t closed = IOResult(); error == 0) error = closed;

  uint32_t size = 0;
  if (error == 0) error = FlushedSize(temporary, size);
  if (error == 0 && size != expected) error = DosErrDiskFull;
  if (error == 0) error = DosRename(temporary.view(), PString(target).view());
  if (error != 0) DosDelete(temporary.view());
  return error;
}

}  // namespace

PString PlainBulletinName() { return DoorState.DisplayBase + DoorState.BulletinExtension; }
PString ColourBulletinName() { return BulletinSideName(ColourBulletinExtension); }
PString BulletinSideName(const char* extension) { return DoorState.DisplayBase + extension; }

uint16_t ReloadTopTenList() {
  SetPlaceholders();
  AssignShared(TopTenText, PlainBulletinName());
  TextReset(TopTenText);
  uint16_t error = IOResult();
  // A missing bulletin is an empty list; one that cannot be opened is not.
  if (error == DosErrFileNotFound)
    error = 0;
  else if (error == 0)
    error = ReadEntryLines();
  SetPercentagesFromLines();
  return error;
}

void SortTopTen() {
  for (int j = 1; j <= TopTenSize; ++j) {
    for (int k = j - 1; k > 0 && TopTenList.Percentages[k + 1] > TopTenList.Percentages[k]; --k) {
      std::swap(TopTenList.Lines[k], TopTenList.Lines[k + 1]);
      std::swap(TopTenList.Percentages[k], TopTenList.Percentages[k + 1]);
    }
  }
}

PString WriteTopTenFiles() {
  SortTopTen();
  PString why;
  if (uint16_t error = WriteBulletin(PlainBulletinName(), BulletinKind::Plain)) {
    why = PString("the bulletin ") + FileText(PlainBulletinName()) +
          " cannot be written: " + FileErrorText(PlainBulletinName(), error);
  } else if (uint16_t error = WriteBulletin(ColourBulletinName(), BulletinKind::Colour)) {
    TellSysop(PString("Top ten: the colour bulletin ") + FileText(ColourBulletinName()) +
              " cannot be written: " + FileErrorText(ColourBulletinName(), error) +
              "; the plain one holds the new list.");
  }
  AssignShared(TopTenText, PlainBulletinName());
  return why;
}

void ShowTopTen(ReviewMode mode) {
  if (mode == ReviewMode::NewEntry) {
    PString why = LockBulletins();
    if (why.empty()) why = WriteTopTenFiles();
    UnlockBulletins();
    if (!why.empty()) TellSysop(PString("Top ten: the list is not saved: ") + why + ".");
  } else {
    SetPlaceholders();
  }
  ShowReview(mode);
}

void ShowReview(ReviewMode mode) {
  bool opened;
  if (!OpenPlainBulletin(opened)) return;
  // What was read is shown, even when the reading was cut short.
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
    WritePrompt("     Press your ENTER key to continue ", Colour::Blue);
    WaitForKey("\r");
  } else {
    WritePrompt("     Do you want ANSI/GRAPHICS? [y/n] ", Colour::Plain);
    if (WaitForKey("\rYN") == 'Y') DoorState.CallerHasAnsi = true;
  }
  DoorNewLine();
}
