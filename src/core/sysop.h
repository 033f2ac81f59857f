// Messages for the sysop: a bulletin that could not be written, a lock that
// could not be had. They never go over the game or to the caller's line;
// they go where a BBS's log of the door is kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/pstring.h"

// One line for the sysop. Headless it goes to standard error at once; with
// the local screen drawn in the terminal it is kept and written to standard
// error once the screen has been put back.
void TellSysop(const PString& line);
// A DOS error number as words and number, such as "access denied (5)".
PString DosErrorText(uint16_t code);
// Every line told since the reset, in order (what the log would hold).
const std::vector<std::string>& SysopLines();
void ResetSysop();
