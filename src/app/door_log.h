// The sysop's log as the door keeps it: where it goes (ZORBELIX_LOG, or by
// default standard error when nothing is drawn and standard error is not the
// caller's line), and a line for the start, the caller, the top ten and the
// end with its reason and exit code.
#pragma once

#include <cstdint>

// Once the screen is chosen: opens the log (a log that cannot be opened, or
// that is the caller's line, ends the door with 1), puts the line of the end
// in the exit chain and writes the start.
void OpenDoorLog();
// The values read and the caller's line, once the caller's fields are in.
void LogTheCaller();
// The list after the entry: the caller's place in it, or none.
void LogTopTen(uint8_t percentage, int place);
// Why the visit ends, from what the door noted and the way it ends.
const char* EndReasonText(int exit_code);
