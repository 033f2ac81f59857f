// The lines behind COM1-COM4 as the ZORBELIX_COMn settings give them,
// opened on the host and attached to their UARTs.
#pragma once

#include <string>
#include <string_view>

// Opens the line of every port that has a setting. A listening port waits
// here for its caller, so the door's play time starts when the caller comes:
// the local screen says "Waiting for a caller on HOST:PORT", Ctrl-C ends the
// door (255) and wait=SECONDS gives up (1). A setting that cannot be used
// ends the door with 1 and one line naming it, before any register is
// touched. Runs before the door's own start-up.
void StartComLines();

// The drop file's port must lead somewhere. With no setting for it, the line
// a BBS handed over is taken, else a socket on standard input (inetd style);
// otherwise the door says "COMn leads nowhere" and ends with 1.
void RequireComLine(int com);

// Whether descriptor `fd` is open; --socket's is asked before the door opens
// anything, since the first file opened would take a closed number and pass
// for the caller's line.
bool DescriptorIsOpen(int fd);

// Where a BBS may have left its caller, asked before anything is opened: a
// descriptor that is open and a terminal or a connected socket; standard
// input a terminal or a socket, with standard output open.
bool IsCallersDescriptor(int fd);
bool StandardIoIsACallersLine();

// `fd` is the same file as a caller's line: a port's stdio or fd:N, the line
// handed over (Config().HandOver), or a socket on standard input.
bool IsOnACallersLine(int fd);
// Standard error goes to /dev/null when it is a caller's line (inetd, a BBS
// that runs the door on the caller's terminal): nothing for the sysop may
// reach the caller. True once it has been done.
bool KeepReportsOffTheCallersLine();

// One line (CP437, ASCII at best) to the caller on standard error as it was
// found, when that was the caller's line and was put off it: for a start that
// fails before any line is up. False when there is no such caller.
bool TellTheCallerOnStandardError(std::string_view line);

// The caller's line went away from the far end (not a hang-up of the door's).
bool CallerHungUp();
// COMn's line for the sysop's log: the setting or where it was handed over,
// what the far end is, telnet.
std::string ComLineDescription(int com);

// Where COMn's caller is, as a listing of the nodes shows it: "telnet from
// ADDRESS", "a socket handed over", "a pty", "a serial device"; "no line".
std::string ComLineCaller(int com);

// Detaches and lets go of every line the settings opened; for tests.
void ResetComLines();
