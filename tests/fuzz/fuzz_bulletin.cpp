// The plain bulletin ZORBELIX.TOP as the review reads it, then written back
// by a caller who enters the list: whatever the file held, the list and the
// bulletins written from it hold no control bytes, no percentage beyond 100,
// and read back as they were written; a list with no room for the caller
// is left as it was.
#include "core/door_state.h"
#include "core/file_names.h"
#include "fuzz_support.h"
#include "platform/console/console.h"
#include "platform/runtime/clock.h"
#include "sharedfile/sharedfile.h"
#include "topten/topten.h"

namespace {
void CheckList() {
  for (int i = 1; i <= TopTenSize; ++i) {
    FUZZ_CHECK(!fuzz::HasControlBytes(TopTenList.Lines[i].view()));
    FUZZ_CHECK(TopTenList.Percentages[i] <= 100);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PowerOn();
  DoorState.HeaderLine = HeaderFor(DefaultBbsName);
  DoorState.DisplayPathGiven = false;
  DoorState.DisplayBase = BulletinBase;
  DoorState.BulletinExtension = PlainBulletinExtension;
  AssignShared(TopTenText, PlainBulletinName());
  ConsoleWindow(1, 1, 80, 24);
  fuzz::WriteFile("ZORBELIX.TOP", std::string_view(reinterpret_cast<const char*>(data), size));

  PushKeysAt(ClockMonotonicMs() + 1, "N");  // after the prompt has dropped type-ahead
  ShowTopTen(ReviewMode::BeforeGame);
  CheckList();
  // A newcomer goes below the entries of the same percentage: a caller with
  // 100 % finds no room in a list of ten with 100 % each.
  bool room = false;
  for (int i = 1; i <= TopTenSize; ++i) room = room || TopTenList.Percentages[i] < 100;

  DoorState.CallerName = "FUZZ";
  DoorState.RightCount = 20;
  DoorState.WrongCount = 0;
  PushKeysAt(ClockMonotonicMs() + 1, "\r");  // after the prompt has dropped type-ahead
  EnterTopTen();
  CheckList();
  std::string written = fuzz::ReadFile("ZORBELIX.TOP");
  if (!room) {
    // Nothing entered, nothing written: the bulletin is as it was.
    FUZZ_CHECK(written == std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
  }
  std::string expected = HeaderFor(DefaultBbsName).str() + "\r\n" + ReviewTitle + "\r\n";
  for (int i = 1; i <= TopTenSize; ++i) expected += TopTenList.Lines[i].str() + "\r\n";
  FUZZ_CHECK(written == expected);
  FUZZ_CHECK(written.find("FUZZ..") != std::string::npos);
  return 0;
}
