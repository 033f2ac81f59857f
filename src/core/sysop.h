// Messages for the sysop: a bulletin that could not be written, a lock that
// could not be had. They go to the sysop's log and to the sysop's side of the
// console, never over the game and never to the caller's line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/pstring.h"

// One line for the sysop: written to the log, and said on standard error
// (at once when nothing is drawn, else once the screen has ended) unless the
// log is standard error itself.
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
