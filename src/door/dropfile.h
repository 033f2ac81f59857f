// The drop file: who is calling, from the host BBS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/pstring.h"

// The first of the QXDOORS.DAT family's names found, else DOOR32.SYS, else
// DOOR.SYS (any case); none: QXDOORS.DAT, whose open then fails.
void FindDropFile();
void ReadDropFile();
// The console lines of a missing drop file, in light grey.
void SayNoDropFile();
// Those lines, then the end with exit code 1.
[[noreturn]] void ReportNoDropFile();

// What a QXDOORS.DAT file's lines say of the visit before it is read as a
// whole, as ReadDropFile would read them: remote when line 5's speed is not
// 0, on line 6's port.
struct QxDoorsVisit {
  bool Remote = false;
  uint8_t Port = 0;
};
QxDoorsVisit QxDoorsVisitOf(const std::vector<std::string>& lines);
