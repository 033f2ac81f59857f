// The board's two bulletins of the top ten: their names, the list read back
// from the plain one, sorted and written to both.
#include <utility>

#include "core/door_state.h"
#include "core/file_names.h"
#include "core/sysop.h"
#include "core/text.h"
#include "platform/dos/dos.h"
#include "platform/runtime/number.h"
#include "sharedfile/sharedfile.h"
#include "topten/list_bulletin.h"
#include "topten/topten.h"

void FillTopTenWithPlaceholders() {
  for (int i = 1; i <= TopTenSize; ++i) {
    TopTenList.Lines[i] = PlaceholderEntry;
    TopTenList.Percentages[i] = 0;
  }
}

void TakeTopTenPercentagesFromLines() {
  for (int i = 1; i <= TopTenSize; ++i)
    TopTenList.Percentages[i] = LinePercentage(TopTenList.Lines[i]);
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

PString PlainBulletinName() { return DoorState.DisplayBase + DoorState.BulletinExtension; }
PString ColourBulletinName() { return BulletinSideName(ColourBulletinExtension); }
PString BulletinSideName(const char* extension) { return DoorState.DisplayBase + extension; }

uint16_t ReloadTopTenList() {
  FillTopTenWithPlaceholders();
  AssignShared(TopTenText, PlainBulletinName());
  TextReset(TopTenText);
  uint16_t error = IOResult();
  // A missing bulletin is an empty list; one that cannot be opened is not.
  if (error == DosErrFileNotFound)
    error = 0;
  else if (error == 0)
    error = ReadListLines(TopTenText, TopTenList.Lines);
  TakeTopTenPercentagesFromLines();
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
  ListBulletinText text{DoorState.HeaderLine, ReviewTitle, TopTenList.Lines};
  if (uint16_t error =
          WriteListBulletin(TopTenText, PlainBulletinName(), BulletinKind::Plain, text)) {
    why = PString("the bulletin ") + FileText(PlainBulletinName()) +
          " cannot be written: " + FileErrorText(PlainBulletinName(), error);
  } else if (uint16_t error =
                 WriteListBulletin(TopTenText, ColourBulletinName(), BulletinKind::Colour, text)) {
    TellSysop(PString("Top ten: the colour bulletin ") + FileText(ColourBulletinName()) +
              " cannot be written: " + FileErrorText(ColourBulletinName(), error) +
              "; the plain one holds the new list.");
  }
  AssignShared(TopTenText, PlainBulletinName());
  return why;
}
