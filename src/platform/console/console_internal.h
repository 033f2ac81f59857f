// What the parts of the console share among themselves: the cells for the
// renderer, the cursor in absolute positions, and the resets of each part.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console/console.h"

namespace console_detail {

// Row-major 25 x 80 cells.
const ScreenCell* Cells();
// Absolute 1-based cursor.
int CursorX();
int CursorY();
// Grows with every change of a cell, so a renderer can skip an unchanged screen.
uint64_t ChangeSerial();

void ResetCells();
void ResetKeyboard();

// The keyboard reads the terminal from here on (the terminal renderer is up).
void KeyboardUseTerminal(int fd, const char* term);
void KeyboardStopTerminal();

// Called for every cell written; the renderer flushes after a run of them.
void NoteCellWritten();

// The terminal renderer (ncursesw on standard input and output).
// False when the terminal cannot be driven; nothing is changed then.
bool TerminalStart();
void TerminalFlush();
enum class LastScreen { Print, Drop };
// Puts the terminal back as it was found; with Print, the last screen is
// written to the normal screen so that it stays readable.
void TerminalStop(LastScreen last);
bool TerminalHasColour();
// The screen as UTF-8 text with SGR colours, rows up to the last non-blank
// one or the cursor's, each ending in a reset and CR LF. Bright colours are
// SGR 90-97 when the terminal has sixteen colours, bold otherwise.
std::string LastScreenText(bool sixteen_colours);

}  // namespace console_detail
