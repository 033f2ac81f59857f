#include "door/dropfile.h"

#include "core/door_state.h"
#include "core/file_names.h"
#include "core/text.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/number.h"
#include "platform/textfile/textfile.h"
#include "serial/serial.h"

namespace {
constexpr uint8_t kAnyEntry = 63;

PString ReadLine(std::size_t max_length) {
  PString line;
  TextReadLn(DropFileText, line, max_length);
  return line;
}

int32_t ReadNumber() { return TextToLong(TrimSpaces(ReadLine(255))); }

PString ReadText(std::size_t n) { return ReadLine(n); }

bool ReadFlag() { return ReadLine(5).view().find("TRUE") != std::string_view::npos; }
}  // namespace

void FindDropFile() {
  for (const char* name : DropFileNames) {
    DosFound found;
    if (DosFindFirst(name, kAnyEntry, found) == 0) {
      DoorState.DropFileName = name;
      return;
    }
  }
  for (const char* name : BbsDropFileNames) {
    DosFound found;
    if (DosFindFirst(name, kAnyEntry, found) == 0) {
      DoorState.DropFileName = PString(found.Name);
      return;
    }
  }
  DoorState.DropFileName = DropFileNames[0];
}

QxDoorsVisit QxDoorsVisitOf(const std::vector<std::string>& lines) {
  auto number = [&](std::size_t line) {
    return line <= lines.size() ? TextToLong(TrimSpaces(PString(lines[line - 1]))) : 0;
  };
  QxDoorsVisit visit;
  visit.Remote = number(5) != 0;
  visit.Port = static_cast<uint8_t>(number(6));
  return visit;
}

void SayNoDropFile() {
  SetTextColour(PcColour::LightGrey);
  for (PString line : {PString(DropFileNames[0]) + " not found!", PString("Halting!!!"),
                       PString("Local Usage:"), DoorState.UsageLine}) {
    ConsoleWriteLn(line);
    ConsoleReportLine(line);
  }
}

void ReportNoDropFile() {
  SayNoDropFile();
  Halt(1);
}

void ReadDropFile() {
  TextReset(DropFileText);
  if (IOResult() != 0) {
    if (!DoorState.LocalMode) ReportNoDropFile();
    DoorState.CallerName = "Local Usage";
    DoorState.SecurityLevel = 10;
    DoorState.TimeLimitMinutes = 20;
  } else {
    DoorState.LocalMode = false;
    DoorState.StatusGate = static_cast<int16_t>(ReadNumber());  // 1
    DoorState.CallerName = ReadText(255);                       // 2
    ReadText(14);                                               // 3
    ReadText(30);                                               // 4
    DoorState.CallerSpeed = ReadNumber();                       // 5
    if (DoorState.CallerSpeed == 0) DoorState.LocalMode = true;
    DoorState.ComPort = static_cast<uint8_t>(ReadNumber());           // 6
    ReadNumber();                                                     // 7
    ReadNumber();                                                     // 8
    ReadText(255);                                                    // 9
    DoorState.CallerHasAnsi = ReadFlag();                             // 10
    DoorState.SecurityLevel = static_cast<int16_t>(ReadNumber());     // 11
    ReadNumber();                                                     // 12
    ReadNumber();                                                     // 13
    DoorState.TimeLimitMinutes = static_cast<int16_t>(ReadNumber());  // 14
    ReadNumber();                                                     // 15
    ReadNumber();                                                     // 16
    ReadFlag();                                                       // 17
    ReadFlag();                                                       // 18
    DoorState.UseCallerSpeed = ReadFlag();                            // 19
    DoorState.PortSpeed = static_cast<uint16_t>(ReadNumber());        // 20
    TextClose(DropFileText);
    IOResult();
  }
  DoorState.RemoteMode = !DoorState.LocalMode;
  if (DoorState.RemoteMode) StartPort();
}
