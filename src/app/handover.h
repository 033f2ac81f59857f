// How a BBS hands the visit over: which drop file (QXDOORS.DAT,
// DOOR32.SYS or DOOR.SYS) or a guest with none, and where the caller is: a
// descriptor on the command line or in DOOR32.SYS, a server to connect to,
// or standard input and output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "door/dropfile.h"
#include "door/dropfile_formats.h"
#include "platform/config/config.h"
#include "platform/line/terminal_session.h"

struct HandOverRecord {
  bool Guest = false;
  DropFileFormat Format = DropFileFormat::QxDoors;
  DropFileFacts Facts;  // DOOR32.SYS and DOOR.SYS; QXDOORS.DAT is read later
  std::string Problem;  // a drop file that cannot be used, as one line
  bool DropFileRead = false;
  QxDoorsVisit QxDoors;     // QXDOORS.DAT, as its lines say before it is read
  uint8_t Port = 0;         // the caller's port, when known before the file is read
  bool CallerLine = false;  // something leads to the caller on that port
  // A caller plays on a line: the lines are opened (a listening one waits)
  // only then.
  bool Remote = false;
  int Node = 0;
  std::vector<std::string> Notices;  // for the sysop, once the log is open
  std::string LineWhy;               // for the log: why the caller's line is the one it is
};

extern HandOverRecord HandOver;

// What decides where the caller is, asked of the host beforehand.
struct CallerLineFacts {
  std::optional<int> Socket;           // --socket
  std::optional<std::string> Connect;  // --connect
  std::optional<TelnetMode> Telnet;    // --telnet
  // The drop file is DOOR32.SYS or DOOR.SYS, or there is none (a guest):
  // its hints and standard I/O count; QXDOORS.DAT keeps to its ports.
  bool TakesHints = false;
  int32_t Door32Handle = -1;     // DOOR32.SYS line 2
  bool HandleIsACaller = false;  // that descriptor is open, a terminal or a connected socket
  bool StandardIoIsACaller = false;
  // Whose terminal standard input and output are, when they are one.
  TerminalSession StandardIoSession = TerminalSession::None;
};

struct CallersLineChoice {
  HandOverSetting Line;  // empty: none
  // Why, for the log, when a terminal and a socket were both on offer.
  std::string Why;
};

// The line a BBS handed over: the command line first, then an open
// descriptor in DOOR32.SYS line 2 (0-2 meaning standard I/O) unless standard
// I/O is a terminal whose session began for this visit (a BBS that relays
// that terminal to the caller leaves its socket open in the door too), then
// standard input and output; none when nothing says.
CallersLineChoice ChooseCallersLine(const CallerLineFacts& facts);

// Before the console starts: the drop file found and, unless it is
// QXDOORS.DAT, read;
// where the caller is (Config().HandOver); standard error kept off the
// caller's line.
void PrepareHandOver(const DoorOptions& options);
// A drop file that cannot be used, or a remote visit on a port the PC does
// not have, told once the log is open: exit code 1.
void ReportHandOverProblem();
// In place of ReadDropFile: the caller's fields from the file found, or a
// guest's, whose name is asked on the line.
void ReadTheCaller();

// Where a drop file was looked for, for a message: "in FOLDER (looked for
// ...)".
std::string DropFileSearchText();

void ResetHandOver();
