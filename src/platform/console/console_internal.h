// What the parts of the console share among themselves: the cells for the
// renderer, the cursor in absolute positions, and the resets of each part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/console.h"

namespace console_detail {

// Row-major 25 x 80 cells.
const ScreenCell* Cells();
// Absolute 1-based cursor.
int CursorX();
int CursorY();
// The text window's last row, absolute.
int WindowBottom();
// Grows with every change of a cell, so a renderer can skip an unchanged screen.
uint64_t ChangeSerial();

void ResetCells();
void ResetKeyboard();

// The keyboard reads the terminal from here on (a renderer is up).
void KeyboardUseTerminal(int fd, const char* term);
// The keyboard reads keys from a descriptor that is not a terminal (a pipe,
// a file): read ahead, but handed to the door only while it polls for a key.
void KeyboardUseScript(int fd);
void KeyboardStopTerminal();

// Called for every cell written; the renderer flushes after a run of them.
void NoteCellWritten(int column, int row, uint8_t c);
// Rows top..bottom are about to scroll up by one.
void NoteScroll(int top, int bottom);
// The text window is about to start at row `top`.
void NoteWindow(int top);

// The terminal renderer (terminfo sequences on standard input and output).
// False when the terminal cannot be driven, with the reason in `why`;
// nothing is changed then.
bool TerminalStart(std::string& why);
void TerminalFlush();
// Rows top..bottom (absolute) are about to scroll up by one.
void TerminalNoteScroll(int top, int bottom);
// Tells the sysop, once the screen has ended, that the terminal is smaller
// than the screen (said once a run).
void TerminalNoteSize();
enum class LastScreen { Print, Drop };
// Puts the terminal back as it was found; with Print, the last screen is
// written to the normal screen so that it stays readable.
void TerminalStop(LastScreen last);
bool TerminalHasColour();
// The screen as UTF-8 text with SGR colours, rows up to the last non-blank
// one or the cursor's, each ending in a reset and CR LF. Bright colours are
// SGR 90-97 when the terminal has sixteen colours, bold otherwise.
std::string LastScreenText(bool sixteen_colours);

// Writes all of `data`, going on after interruptions but for a
// termination's, which ends the door; 0, or the errno it gave up on. A file
// that held a write until a termination came is written no more, through
// any descriptor, so that it cannot hold the door's end as well.
int WriteAllTo(int fd, std::string_view data);
// `fd` is on such a file.
bool HeldTheEnd(int fd);
// Remembers a line said for the sysop (CP437), for LinesSaidForTheSysop.
void NoteSaidForTheSysop(std::string_view cp437_line);
// Standard error is closed or /dev/null: nobody reads what goes there.
bool StandardErrorGoesNowhere();
// One line (UTF-8) to the system log, as the door's.
void SayToSyslog(const std::string& line);
// The sysop's messages held while the screen was up, now that it has ended.
void WriteHeldSysopMessages();
void ResetSysopMessages();

}  // namespace console_detail
