// The program-wide state: one set of fields for the whole run, and the
// program's file variables.
#pragma once

#include <cstdint>

#include "core/bbs_name.h"
#include "platform/runtime/pstring.h"
#include "platform/textfile/textfile.h"

struct DoorStateRecord {
  // Command line
  int16_t AnswerSeconds = 10;
  bool LocalMode = false;
  bool DisplayPathGiven = true;
  PString DisplayBase;
  PString BulletinExtension;
  // Fixed texts, and the BBS name they hold
  PString BbsName = DefaultBbsName;
  PString HeaderLine;
  PString UsageLine;
  // Drop file
  PString DropFileName;
  int16_t StatusGate = 0;
  PString CallerName;
  int32_t CallerSpeed = 0;
  uint8_t ComPort = 0;
  bool CallerHasAnsi = false;
  int16_t SecurityLevel = 0;
  int16_t TimeLimitMinutes = 0;
  bool UseCallerSpeed = false;
  uint16_t PortSpeed = 0;
  bool RemoteMode = false;
  // Game
  int16_t LastQuestionIndex = -1;
  int16_t RightCount = 0;
  int16_t WrongCount = 0;
  uint8_t TimeoutRun = 0;
  bool QuitRequested = false;
  uint8_t LastKey = 0;
  // When the last key came (the host's real time, ms), for the node's idle
  // time in a listing.
  int64_t LastKeyMs = 0;
  int32_t StartSeconds = 0;
  bool OutputAborted = false;
  // Why the visit ends, where the door knows it better than the exit code
  // says (the sysop's keys, the game's end); nothing otherwise.
  const char* EndReason = nullptr;
};

extern DoorStateRecord DoorState;

extern TextFileRecord DropFileText;
extern TextFileRecord TopTenText;
extern TextFileRecord LimitText;
extern RecordFile QuestionFile;

inline constexpr const char* UsageText = "ZORBELIX /L /D15 /P C:\\QX\\DISPLAY\\DORBUL1";

// Every field to its start value and the file variables closed and unbound.
void ResetDoorState();
