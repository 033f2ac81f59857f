// Messages for the sysop: a bulletin that could not be written, a lock that
// could not be had. They never go over the game or to the caller's line;
// they go where a BBS's log of the door is kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/pstring.h"

// One line for the sysop: to standard error at once when nothing is drawn,
// else once the screen has been put back.
void TellSysop(const PString& line);
// A DOS error number as words and number, such as "access denied (5)".
PString DosErrorText(uint16_t code);
// A file as the sysop knows it: its host path, or its DOS name where that
// leads nowhere.
PString FileText(const PString& dos_name);
// The error on that file, with what the sysop can do about it where there is
// something: "path not found (3); drive C: is not mapped: set ZORBELIX_DRIVE_C".
PString FileErrorText(const PString& dos_name, uint16_t code);
// Every line told since the reset, in order (what the log would hold).
const std::vector<std::string>& SysopLines();
void ResetSysop();
