#include "door/bbs_dropfile.h"

#include "core/door_state.h"
#include "platform/dos/dos.h"
#include "platform/textfile/textfile.h"
#include "serial/serial.h"
#include "sharedfile/sharedfile.h"

namespace {
constexpr int32_t kFastest = 115200;
}  // namespace

uint16_t ReadDropFileLines(const PString& name, std::vector<std::string>& lines) {
  lines.clear();
  TextFileRecord file;
  AssignShared(file, name);
  TextReset(file);
  if (uint16_t code = IOResult()) return code;
  // Nothing is read yet, so the text service starts from wherever the
  // handle is put back.
  uint32_t size = 0, start = 0;
  bool too_large = DosSeek(file.Handle, 0, 2, size) != 0 || size > MostDropFileBytes ||
                   DosSeek(file.Handle, 0, 0, start) != 0;
  if (too_large) {
    TextClose(file);
    IOResult();
    return DropFileTooLarge;
  }
  while (lines.size() < MostDropFileLines) {
    bool at_end = TextEof(file);
    if (IOResult() != 0 || at_end) break;
    PString line;
    TextReadLn(file, line, 255);
    if (IOResult() != 0) break;
    lines.push_back(line.str());
  }
  TextClose(file);
  IOResult();
  return 0;
}

uint8_t CallersPort(DropFileFormat format, const DropFileFacts& facts) {
  if (format == DropFileFormat::DoorSys && facts.Port > 0) return static_cast<uint8_t>(facts.Port);
  return 1;
}

void TakeDropFileFacts(DropFileFormat format, const DropFileFacts& facts, bool caller_line) {
  bool says_local = format == DropFileFormat::Door32 ? facts.CommType == 0 : facts.LocalPort;
  DoorState.LocalMode = says_local && !caller_line;
  DoorState.StatusGate = 0;
  DoorState.CallerName = facts.CallerName;
  DoorState.SecurityLevel = facts.SecurityLevel;
  DoorState.TimeLimitMinutes = facts.TimeLimitMinutes;
  DoorState.CallerHasAnsi = facts.CallerHasAnsi;
  DoorState.ComPort = CallersPort(format, facts);
  // 0 is a local caller to the rest of the door, as in QXDOORS.DAT.
  DoorState.CallerSpeed = DoorState.LocalMode      ? 0
                          : facts.CallerSpeed == 0 ? kFastest
                                                   : facts.CallerSpeed;
  DoorState.UseCallerSpeed = true;
  DoorState.PortSpeed = 0;
  DoorState.RemoteMode = !DoorState.LocalMode;
  if (DoorState.RemoteMode) StartPort();
}
