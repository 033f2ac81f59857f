// Messages for the sysop: held while a screen is up, so that none is drawn
// over the game, and written to standard error once the screen has ended;
// every line said for the sysop, kept for the system log; and whether
// anyone can be told at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A message meant for the sysop (CP437): kept while a screen is up and
// written to standard error once it has ended, so that it never shows over
// the game; written at once when nothing is drawn. The same text is said once.
void SysopMessage(std::string_view cp437_line);
// A screen is drawn from now on (messages are held), or no longer is. The
// console says so as it starts and stops its renderers.
void HoldSysopMessages(bool screen_is_up);
// The messages held while the screen was up, now that it has ended.
void WriteHeldSysopMessages();
// Remembers a line said for the sysop (CP437), for LinesSaidForTheSysop.
void NoteSaidForTheSysop(std::string_view cp437_line);
// Every line said for the sysop so far (log lines, messages, report lines),
// each once, the first 100 of them: what the system log is given when none
// of it could reach anyone.
const std::vector<std::string>& LinesSaidForTheSysop();

// Standard error is a terminal on which another node draws: nothing may be
// written there.
bool StandardErrorShowsAnotherScreen();
// Whether what the door says for the sysop reaches anyone: the log is a file
// or the system log, or standard error leads somewhere (not /dev/null, where
// a caller's line on it was put off, nor another node's screen).
bool SysopCanBeTold();

// Nothing held, nothing said, no screen up; for start-up and tests.
void ResetSysopMessages();
