#include "app/handover.h"

#include "app/settings.h"
#include "core/door_state.h"
#include "core/file_names.h"
#include "core/sysop.h"
#include "door/bbs_dropfile.h"
#include "door/dropfile.h"
#include "door/guest.h"
#include "door/output.h"
#include "platform/dos/dos.h"
#include "platform/line/line_setting.h"
#include "platform/pc/com_lines.h"
#include "platform/runtime/halt.h"
#include "platform/sysop/sysop_log.h"
#include "serial/serial.h"

HandOverRecord HandOver;

namespace {
constexpr int16_t kGuestSecurity = 10;
constexpr int32_t kGuestSpeed = 115200;
constexpr int kStandardError = 2;

const char* TelnetText(TelnetMode mode) {
  switch (mode) {
    case TelnetMode::On:
      return "on";
    case TelnetMode::Off:
      return "off";
    case TelnetMode::Auto:
      break;
  }
  return "auto";
}

bool IsListening(const std::string& line_setting) {
  ParsedLineSetting parsed = ParseLineSetting(line_setting);
  return parsed.Setting && parsed.Setting->Kind == LineKind::Listen;
}

// DOOR32.SYS's comm type 0 or DOOR.SYS's COM0:; with a line to a caller the
// visit is remote all the same.
bool SaysLocal() {
  if (HandOver.Format == DropFileFormat::Door32) return HandOver.Facts.CommType == 0;
  return HandOver.Format == DropFileFormat::DoorSys && HandOver.Facts.LocalPort;
}

// Whether a caller plays on a line. A visit that cannot go on (no drop
// file, a bad one) opens none either.
bool VisitIsRemote() {
  if (HandOver.Guest) return true;
  if (!HandOver.DropFileRead || !HandOver.Problem.empty()) return false;
  if (HandOver.Format == DropFileFormat::QxDoors) return HandOver.QxDoors.Remote;
  return !SaysLocal() || HandOver.CallerLine;
}

// The drop file: given, or searched for; DOOR32.SYS and DOOR.SYS read now,
// since they say where the caller is.
void ReadTheDropFile(const DoorOptions& options) {
  if (options.DropFile)
    DoorState.DropFileName = PString(*options.DropFile);
  else
    FindDropFile();
  std::string name = DoorState.DropFileName.str();
  std::optional<DropFileFormat> named = DropFileFormatByName(name);
  std::vector<std::string> lines;
  if (uint16_t code = ReadDropFileLines(DoorState.DropFileName, lines)) {
    // The QXDOORS.DAT search keeps its own way with a file it cannot open,
    // not with one it must not read.
    if (code == DropFileTooLarge)
      HandOver.Problem = "The drop file " + name + " cannot be read: it is larger than 64 KiB.";
    else if (options.DropFile)
      HandOver.Problem =
          "The drop file " + name + " cannot be read (DOS error " + std::to_string(code) + ").";
    else if (named != DropFileFormat::QxDoors)
      HandOver.Problem = name + " cannot be read (DOS error " + std::to_string(code) + ").";
    HandOver.Format = named.value_or(DropFileFormat::QxDoors);
    return;
  }
  HandOver.DropFileRead = true;
  HandOver.Format = DropFileFormatOf(name, lines);
  std::optional<DropFileProblem> problem;
  if (HandOver.Format == DropFileFormat::QxDoors)
    HandOver.QxDoors = QxDoorsVisitOf(lines);  // the whole file is read later, by ReadDropFile
  else if (HandOver.Format == DropFileFormat::Door32)
    problem = ReadDoor32(lines, DoorSettings.NamesFrom, DoorSettings.TimeLeftUnit, HandOver.Facts);
  else if (HandOver.Format == DropFileFormat::DoorSys)
    problem = ReadDoorSys(lines, DoorSettings.NamesFrom, HandOver.Facts);
  if (problem) HandOver.Problem = name + " " + DropFileProblemText(*problem) + ".";
}
}  // namespace

CallersLineChoice ChooseCallersLine(const CallerLineFacts& f) {
  CallersLineChoice choice;
  HandOverSetting& line = choice.Line;
  if (f.Socket) {
    line = {"fd:" + std::to_string(*f.Socket), "--socket " + std::to_string(*f.Socket)};
  } else if (f.Connect) {
    line = {"connect:" + *f.Connect, "--connect " + *f.Connect};
  } else if (!f.TakesHints) {
    return {};
  } else if (f.Door32Handle >= 0 && f.HandleIsACaller) {
    std::string handle = std::to_string(f.Door32Handle);
    // A BBS that says 0, 1 or 2 there means the door's own standard I/O.
    if (f.Door32Handle <= kStandardError) {
      line = {"stdio", "DOOR32.SYS line 2 (standard I/O)"};
    } else if (f.StandardIoSession == TerminalSession::ThisVisit) {
      line = {"stdio", "a terminal whose session began for this visit"};
      choice.Why = "DOOR32.SYS line 2 names socket " + handle +
                   " too, but the BBS made the terminal on standard input and output for this "
                   "visit and relays it to the caller: the door plays there and leaves that "
                   "socket alone.";
    } else {
      line = {"fd:" + handle, "DOOR32.SYS line 2"};
      if (f.StandardIoSession == TerminalSession::Older)
        choice.Why =
            "The terminal on standard input and output belongs to a session older than "
            "this visit (the sysop's or the BBS's own), so the caller is on socket " +
            handle + " of DOOR32.SYS line 2.";
    }
  } else if (f.StandardIoIsACaller) {
    line = {"stdio", "standard input and output"};
  } else {
    return {};
  }
  if (f.Telnet) line.Line += std::string(",telnet=") + TelnetText(*f.Telnet);
  return choice;
}

void PrepareHandOver(const DoorOptions& options) {
  HandOver = HandOverRecord{};
  HandOver.Guest = options.Guest;
  if (!HandOver.Guest) ReadTheDropFile(options);
  bool hints = HandOver.Guest || HandOver.Format != DropFileFormat::QxDoors;
  if (hints)
    HandOver.Port = CallersPort(HandOver.Format, HandOver.Facts);
  else
    HandOver.Port = HandOver.QxDoors.Port;
  HandOver.Node = options.Node > 0 ? options.Node : HandOver.Facts.Node;

  CallerLineFacts facts;
  facts.Socket = options.Socket;
  facts.Connect = options.Connect;
  facts.Telnet = options.Telnet;
  facts.TakesHints = hints && HandOver.Problem.empty();
  facts.Door32Handle = HandOver.Format == DropFileFormat::Door32 ? HandOver.Facts.Handle : -1;
  facts.HandleIsACaller = IsCallersDescriptor(facts.Door32Handle);
  facts.StandardIoIsACaller = StandardIoIsACallersLine();
  if (facts.TakesHints && facts.Door32Handle > kStandardError && facts.HandleIsACaller)
    // A session begun after the drop file was written was made for this visit.
    facts.StandardIoSession = SessionOfStandardIo(DosHostPath(DoorState.DropFileName.view()));
  CallersLineChoice choice = ChooseCallersLine(facts);
  HandOverSetting& line = choice.Line;
  HandOver.LineWhy = choice.Why;

  bool from_command_line = options.Socket || options.Connect;
  if (HandOver.Port >= 1 && HandOver.Port <= 4) {
    std::string& own = Config().ComPorts[HandOver.Port - 1].Line;
    std::string port_name = "ZORBELIX_COM" + std::to_string(HandOver.Port);
    if (!own.empty() && from_command_line) {
      HandOver.Notices.push_back(line.Origin + " is the caller's line; " + port_name + "=" + own +
                                 " is not used.");
      own.clear();
    } else if (!own.empty()) {
      line = {};  // the sysop's setting for the port wins over the file's hints
    }
    // A listening line is no caller yet: a file that says the visit is
    // local never waits on one.
    bool own_leads_to_a_caller = !own.empty() && !(SaysLocal() && IsListening(own));
    HandOver.CallerLine = !line.Line.empty() || own_leads_to_a_caller;
  }
  if (options.Telnet && line.Line.empty())
    HandOver.Notices.push_back("--telnet is for a caller's line handed over, and there is none.");
  Config().HandOver = line;
  HandOver.Remote = VisitIsRemote();
  KeepReportsOffTheCallersLine();
}

void ReportHandOverProblem() {
  if (!HandOver.LineWhy.empty()) SysopLog(HandOver.LineWhy);
  for (const std::string& notice : HandOver.Notices) TellSysop(PString(notice));
  if (!HandOver.Problem.empty()) {
    TellSysop(PString(HandOver.Problem));
    Halt(1);
  }
  if (HandOver.Remote) RefuseComPortBeyondFour(HandOver.Port);
}

std::string DropFileSearchText() {
  std::string names;
  for (const char* name : DropFileNames) names += std::string(name) + ", ";
  names += std::string(BbsDropFileNames[0]) + " and " + BbsDropFileNames[1];
  std::string folder;
  if (DosTrueName(".", folder) != 0)
    folder = "the current folder";
  else if (folder.ends_with("/.") && folder.size() > 2)
    folder.resize(folder.size() - 2);
  return "in " + folder + " (looked for " + names + ", in any case)";
}

void ReadTheCaller() {
  if (!HandOver.Guest) {
    if (HandOver.Format == DropFileFormat::QxDoors && !HandOver.DropFileRead &&
        !DoorState.LocalMode) {
      // The door's own lines for a missing drop file first, then where the door looked and what
      // else the sysop can do.
      SayNoDropFile();
      TellSysop(PString("No drop file could be read " + DropFileSearchText() + "."));
      TellSysop(
          PString("Name the drop file with -d PATH, play a guest without one with --guest, "
                  "or play locally with /L; zorbelix --help says more."));
      Halt(1);
    }
    if (HandOver.Format == DropFileFormat::QxDoors)
      ReadDropFile();
    else
      TakeDropFileFacts(HandOver.Format, HandOver.Facts, HandOver.CallerLine);
    return;
  }
  DoorState.LocalMode = false;
  DoorState.StatusGate = 0;
  DoorState.SecurityLevel = kGuestSecurity;
  DoorState.TimeLimitMinutes = DoorSettings.GuestMinutes;
  DoorState.CallerSpeed = kGuestSpeed;
  DoorState.UseCallerSpeed = true;
  DoorState.ComPort = 1;
  DoorState.RemoteMode = true;
  StartPort();
  DoorState.CallerName = AskGuestName();
  if (DoorState.CallerName.empty()) {
    DoorState.EndReason = "the guest gave no name";
    WriteColourLn("Try again when you have time to play the game!", Colour::Red, Blink::On);
    Halt(0);
  }
}

void ResetHandOver() { HandOver = HandOverRecord{}; }
