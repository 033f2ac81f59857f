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
// Around the top-ten entry: the caller's place in the list afterwards, or
// none, logged when the entry is done or, should the visit end at the review
// that follows it, at the end.
void ExpectTopTen(uint8_t percentage);
void LogTopTen();
// Why the game is over (quit, time, time-outs); a hang-up or a signal after
// it, before the door's last lines, is the reason the visit ends instead.
void NoteGameOver(const char* why);
// Why the visit ends, from what the door noted and the way it ends.
const char* EndReasonText(int exit_code);

// From the very start until the visit begins: an end with an error then is
// not left unsaid. When nothing said reached the sysop (no log to write,
// standard error put off the caller's line) the system log is given it; a
// caller on standard error is told "Sorry, this door cannot start now; the
// sysop has been told."
void WatchTheStart();
// The visit has begun: its ends are the game's from here on.
void TheVisitHasBegun();

// Nothing noted, no watch on the start; for start-up and tests.
void ResetDoorLog();
