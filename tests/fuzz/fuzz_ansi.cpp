// The console's ANSI interpreter: any bytes through the DOS output path
// leave the cursor on the screen and the window whole.
#include "fuzz_support.h"
#include "platform/console/console.h"
#include "platform/screen/ansi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PowerOn();
  // The first byte chooses the window: the whole screen or the rows above
  // the status line.
  if (size > 0 && (data[0] & 1)) ConsoleWindow(1, 1, 80, 24);
  AnsiParser parser;
  for (size_t i = 0; i < size; ++i) {
    ConsoleDosOutput(data[i]);
    AnsiOutput out = parser.Feed(data[i]);
    FUZZ_CHECK(out.Count >= 0 && out.Count <= 2);
    for (int c = 0; c < out.Count; ++c) FUZZ_CHECK(out.Commands[c].Count <= 16);
  }
  FUZZ_CHECK(CursorColumn() >= 1 && CursorColumn() <= ScreenColumns);
  FUZZ_CHECK(CursorRow() >= 1 && CursorRow() <= ScreenRows);
  for (int row = 1; row <= ScreenRows; ++row) FUZZ_CHECK(ScreenRowText(row).size() == 80);
  return 0;
}
