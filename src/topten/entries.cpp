#include "core/door_state.h"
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
  PString shown = name.Left(25);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // The bulletins reach other callers' terminals: no control bytes in them.
    uint8_t c = shown[i];
    shown.at(i) = (c < 32 || c == 127) ? '.' : UpCase(c);
  }
  for (std::size_t i = shown.size(); i < 30; ++i) text += '.';
  text += shown;
  text += "..";
  text += DateText();
  return text;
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
  LockBulletins();
  ReloadTopTenList();
  bool entered = BeatsAnyEntry(percentage);
  if (entered) {
    TopTenList.Lines[TopTenSize] = EntryText(percentage, DoorState.CallerName);
    TopTenList.Percentages[TopTenSize] = percentage;
    WriteTopTenFiles();
  }
  UnlockBulletins();
  if (!entered) {
    ShowTopTen(ReviewMode::BeforeGame);
    return;
  }
  WriteColourLn(CongratulationText, Colour::Blue, Blink::On);
  ShowReview(ReviewMode::NewEntry);
}
