// The drop files other BBSes leave: DOOR32.SYS and DOOR.SYS, read from their
// lines into the caller's facts that QXDOORS.DAT gives too, so the
// rest of the door does not know which file it read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/pstring.h"

enum class DropFileFormat { QxDoors, Door32, DoorSys };

// "QXDOORS.DAT", "DOOR32.SYS", "DOOR.SYS".
const char* DropFileFormatName(DropFileFormat format);

// The format a file's name says (any case, folders aside), if it says one.
std::optional<DropFileFormat> DropFileFormatByName(std::string_view file_name);
// The format a file's name says or, when it says none of them, the one its
// lines look like; QXDOORS.DAT when nothing tells.
DropFileFormat DropFileFormatOf(std::string_view file_name, const std::vector<std::string>& lines);

// Which of the caller's two names a DOOR32.SYS or DOOR.SYS gives the door.
enum class NameSource { Alias, Real };
// How DOOR32.SYS line 9 counts the time left: Auto takes more than 1440 as
// seconds, from a BBS that writes seconds there.
enum class TimeUnit { Auto, Minutes, Seconds };

struct DropFileFacts {
  PString CallerName;
  int16_t SecurityLevel = 0;
  int32_t CallerSpeed = 0;
  int16_t TimeLimitMinutes = 0;
  bool CallerHasAnsi = false;
  bool TimeWasSeconds = false;  // the time left was given in seconds
  // Where the caller is, as the file hints: DOOR32.SYS line 1 (0 local, 1
  // serial, 2 telnet) and line 2 (a descriptor, -1 for none); DOOR.SYS's
  // COM0: is local.
  int CommType = 0;
  int32_t Handle = -1;
  bool LocalPort = false;
  int Port = 0;  // DOOR.SYS's COMn (0 for COM0:); DOOR32.SYS names none
  int Node = 0;  // 0 when the file does not say
};

// A line the file must have that is missing or holds what it must not.
struct DropFileProblem {
  int Line;
  std::string Expected;
  std::optional<std::string> Found;  // the line as it reads, when it is there
};

// The problem in words: "line 1 must hold ... (it reads "9")", or "(the file
// ends before it)".
std::string DropFileProblemText(const DropFileProblem& problem);

std::optional<DropFileProblem> ReadDoor32(const std::vector<std::string>& lines, NameSource names,
                                          TimeUnit unit, DropFileFacts& facts);
std::optional<DropFileProblem> ReadDoorSys(const std::vector<std::string>& lines, NameSource names,
                                           DropFileFacts& facts);
