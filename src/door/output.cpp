#include "door/output.h"

#include "core/door_state.h"
#include "door/carrier.h"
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
  if (DoorState.RemoteMode) SendString(PString::OfChar(c));
}

void WriteLocalChar(uint8_t c) {
  // A line feed on the window's last row scrolls only the window, so the
  // status line below it is never moved.
  if (CursorRow() == 24 && c == 10) {
    ConsoleLineEnd();
    PlaceCursor(1, 23);
  }
  DosWriteChar(c);
}

void DoorWrite(const PString& text) {
  CheckOutputAbort();
  if (DoorState.OutputAborted) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (DoorState.RemoteMode) {
      CarrierOk();
      WriteRemoteChar(text[i]);
    }
    WriteLocalChar(text[i]);
  }
}

void DoorWriteLn(const PString& text) { DoorWrite(text + "\r\n"); }

void DoorNewLine() { DoorWriteLn(PString()); }

void WriteColour(const PString& text, ColourCode colour, Blink blink) {
  if (!DoorState.CallerHasAnsi || colour == Colour::Plain) {
    SetTextColour(PcColour::LightGrey);
    DoorWrite(text);
    return;
  }
  SetBackground(PcColour::Black);
  if (colour <= Colour::White) {
    PString built(kAnsiColour[colour]);
    if (blink == Blink::On) built += kBlink;
    built += text;
    built += kReset;
    SetTextColour(kLocalForeground[colour] | (blink == Blink::On ? BlinkBit : 0));
    DoorWrite(built);
  } else {
    DoorWrite(text);
  }
}

void WriteColourLn(const PString& text, ColourCode colour, Blink blink) {
  WriteColour(text + "\r\n", colour, blink);
}
