#include "door/output.h"

#include "core/door_state.h"
#include "door/carrier.h"
#include "door/keys.h"
#include "door/output_abort.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "serial/serial.h"

namespace {
constexpr const char* kAnsiColour[8] = {
    "",
    "\x1b[34;40;1m",  // blue
    "\x1b[32;40;1m",  // green
    "\x1b[36;40;1m",  // cyan
    "\x1b[31;40;1m",  // red
    "\x1b[35;40;1m",  // magenta
    "\x1b[33;40;1m",  // yellow
    "\x1b[37;40;1m",  // white
};
// The ANSI colours are all bold, but locally 1-5 are the dark palette entries.
constexpr uint8_t kLocalForeground[8] = {PcColour::LightGrey, PcColour::Blue, PcColour::Green,
                                         PcColour::Cyan,      PcColour::Red,  PcColour::Magenta,
                                         PcColour::Yellow,    PcColour::White};
constexpr const char* kBlink = "\x1b[5;m";
constexpr const char* kReset = "\x1b[00;40m";
}  // namespace

void WriteRemoteChar(uint8_t c) {
  if (DoorState.RemoteMode) SendChar(c);
}

void WriteLocalChar(uint8_t c) {
  // A line feed on the window's last row scrolls only the window, so the
  // status line below it is never moved.
  if (c == 10 && CursorRow() == 24) {
    ConsoleLineEnd();
    PlaceCursor(1, 23);
  }
  DosWriteChar(c);
}

namespace {
// Each character to the caller (remote mode) and to the local screen.
void WriteChars(const PString& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (DoorState.RemoteMode) {
      CarrierOk();
      WriteRemoteChar(text[i]);
    }
    WriteLocalChar(text[i]);
  }
}

// What an ANSI caller gets before and after a text in `colour`; the local
// screen's colour is set to match.
struct ColourMarks {
  PString Before, After;
};
ColourMarks TakeColour(ColourCode colour, Blink blink) {
  if (!DoorState.CallerHasAnsi || colour == Colour::Plain) {
    SetTextColour(PcColour::LightGrey);
    return {};
  }
  SetBackground(PcColour::Black);
  if (colour > Colour::White) return {};
  PString before(kAnsiColour[colour]);
  if (blink == Blink::On) before += kBlink;
  SetTextColour(kLocalForeground[colour] | (blink == Blink::On ? BlinkBit : 0));
  return {before, PString(kReset)};
}
}  // namespace

void DoorWrite(const PString& text) {
  CheckOutputAbort();
  if (DoorState.OutputAborted) return;
  WriteChars(text);
}

void DoorWriteLn(const PString& text) { DoorWrite(text + "\r\n"); }

void DoorNewLine() { DoorWriteLn(PString()); }

void WriteColour(const PString& text, ColourCode colour, Blink blink) {
  // What TakeColour does for text with no marks, without making them.
  if (!DoorState.CallerHasAnsi || colour == Colour::Plain) {
    SetTextColour(PcColour::LightGrey);
    DoorWrite(text);
    return;
  }
  ColourMarks marks = TakeColour(colour, blink);
  // Plain text (a rule's dashes) has no marks to join.
  if (marks.Before.empty() && marks.After.empty())
    DoorWrite(text);
  else
    DoorWrite(marks.Before + text + marks.After);
}

void WriteColourLn(const PString& text, ColourCode colour, Blink blink) {
  WriteColour(text + "\r\n", colour, blink);
}

void WritePrompt(const PString& text, ColourCode colour) {
  ColourMarks marks = TakeColour(colour, Blink::Off);
  CheckOutputAbort();
  bool shown = !DoorState.OutputAborted;
  if (shown) WriteChars(marks.Before + text);
  // A caller may answer as soon as the text is seen, while the colour reset
  // after it is still on the line: what came before this moment is dropped,
  // what comes after is the answer.
  FlushInput();
  if (shown) WriteChars(marks.After);
}
