#include "core/door_state.h"
#include "core/sysop.h"
#include "core/text.h"
#include "door/output.h"
#include "game/questions.h"
#include "platform/dos/dos.h"
#include "platform/runtime/path.h"
#include "topten/bulletin_lock.h"
#include "topten/topten.h"

TopTenListRecord TopTenList;

void ResetTopTen() {
  TopTenList = TopTenListRecord{};
  ResetBulletinLock();
}

uint8_t TopTenPercentage(int32_t right, int32_t wrong) {
  int32_t total = right + wrong;
  if (total <= 0) return 0;
  return static_cast<uint8_t>(right * 100 / total);
}

PString DateText() {
  uint16_t year;
  uint8_t month, day, day_of_week;
  DosGetDate(year, month, day, day_of_week);
  return ZeroPad2(IntText(month)) + "-" + ZeroPad2(IntText(day)) + "-" +
         ZeroPad2(IntText(year % 100));
}

PString EntryText(uint8_t percentage, const PString& name) {
  PString text = IntText(percentage);
  while (text.size() < 3) text = ' ' + text;
  text += "% ";
  // The bulletins reach other callers' terminals: no control bytes in them.
  PString shown = WithoutControls(name.Left(25));
  for (std::size_t i = 0; i < shown.size(); ++i) shown.at(i) = UpCase(shown[i]);
  for (std::size_t i = shown.size(); i < 30; ++i) text += '.';
  text += shown;
  text += "..";
  text += DateText();
  return text;
}

PString WithoutControls(const PString& text) {
  PString clean = text;
  for (std::size_t i = 0; i < clean.size(); ++i) {
    uint8_t c = clean[i];
    if (c < 32 || c == 127) clean.at(i) = '.';
  }
  return clean;
}

bool BeatsAnyEntry(uint8_t percentage) {
  for (int i = 1; i <= TopTenSize; ++i)
    if (TopTenList.Percentages[i] < percentage) return true;
  return false;
}

void EnterTopTen() {
  uint8_t percentage = TopTenPercentage(DoorState.RightCount, DoorState.WrongCount);
  // Another node may have entered the list during this visit: judge and
  // insert against the list as it stands now, under the lock, so that no
  // node's entry is lost. Nothing goes to the caller while the lock is held,
  // since output can stall on the line for as long as the modem holds CTS.
  // A list that cannot be locked, or read whole, is never written: the entry
  // is lost then, and the sysop is told why; the caller's screens stay as
  // they are.
  PString why = LockBulletins();
  uint16_t read_error = ReloadTopTenList();
  bool entered = BeatsAnyEntry(percentage);
  if (entered) {
    PString entry = EntryText(percentage, DoorState.CallerName);
    TopTenList.Lines[TopTenSize] = entry;
    TopTenList.Percentages[TopTenSize] = percentage;
    if (why.empty() && read_error != 0)
      why = PString("the bulletin ") + FileText(PlainBulletinName()) +
            " cannot be read whole: " + FileErrorText(PlainBulletinName(), read_error);
    if (why.empty()) why = WriteTopTenFiles();
    if (!why.empty())
      TellSysop(PString("Top ten: the entry ") + entry + " is not saved: " + why + ".");
  }
  UnlockBulletins();
  if (!entered) {
    ShowTopTen(ReviewMode::BeforeGame);
    return;
  }
  WriteColourLn(CongratulationText, Colour::Blue, Blink::On);
  if (!why.empty()) {
    // The caller is not left believing the entry stands: the review shows
    // the list as the bulletin holds it, without it.
    WriteColourLn(EntryNotSavedText, Colour::Blue, Blink::On);
    ReloadTopTenList();
  }
  ShowReview(ReviewMode::NewEntry);
}
