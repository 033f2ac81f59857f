// Messages for the sysop: they go to the sysop's log and to the sysop's
// side of the console, never over the game and never to the caller's line.
#pragma once

#include "platform/runtime/pstring.h"

// One line for the sysop: written to the log, and said on standard error
// (at once when nothing is drawn, else once the screen has ended) unless the
// log is standard error itself.
void TellSysop(const PString& line);
