// What the parts of the console share among themselves: the keyboard's
// sources, the terminal renderer, and the resets of each part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/console.h"

namespace console_detail {

void ResetKeyboard();

// The keyboard reads the terminal from here on (a renderer is up).
void KeyboardUseTerminal(int fd, const char* term);
// The keyboard reads keys from a descriptor that is not a terminal (a pipe,
// a file): read ahead, but handed to the door only while it polls for a key.
void KeyboardUseScript(int fd);
void KeyboardStopTerminal();
// Keys the sysop typed elsewhere (a watcher of the node), as local keys.
void KeyboardTakeKeys(std::string_view pc_keys);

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
// Stopped, and nothing kept of the terminal found; part of ResetConsole.
void ResetTerminal();
// The screen as UTF-8 text with SGR colours, rows up to the last non-blank
// one or the cursor's, each ending in a reset and CR LF. Bright colours are
// SGR 90-97 when the terminal has sixteen colours, bold otherwise.
std::string LastScreenText(bool sixteen_colours);

}  // namespace console_detail
