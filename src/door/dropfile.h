// The drop file: who is calling, from the host BBS.
#pragma once

#include <cstdint>

#include "platform/runtime/pstring.h"

// The first of the designed names found, else DOOR32.SYS, else DOOR.SYS (any
// case); none: the first designed name, whose open then fails.
void FindDropFile();
void ReadDropFile();
[[noreturn]] void ReportNoDropFile();
