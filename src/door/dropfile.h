// The drop file: who is calling, from the host BBS.
#pragma once

#include <cstdint>

#include "platform/runtime/pstring.h"

void FindDropFile();
void ReadDropFile();
[[noreturn]] void ReportNoDropFile();
