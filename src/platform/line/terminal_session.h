// Whose terminal stands on a descriptor. Some BBSes leave the door both a
// terminal and the caller's socket: a pseudo-terminal made for the visit,
// which the BBS relays to the caller (the socket is the BBS's to read), or
// the BBS's own console (the socket is the caller). The terminal's session
// tells them apart.
#pragma once

#include <ctime>
#include <string>

enum class TerminalSession {
  // Not a terminal, or not this process's controlling terminal.
  None,
  // The session began for this visit: this process leads it, or its leader
  // started no earlier than the visit began and no job control stands
  // between (this process is in the leader's process group), as with a
  // wrapper shell that did not exec the door.
  ThisVisit,
  // An older session, or one led through job control: a login of the
  // sysop's, the BBS's own.
  Older,
};

// `visit_began` is in real time (see FileWrittenAt).
TerminalSession SessionOfTerminal(int fd, const timespec& visit_began);

// When a file's contents last changed, in real time; false when the file
// cannot be looked at.
bool FileWrittenAt(const std::string& host_path, timespec& when);

// Whose terminal standard input and output both are, the visit taken to have
// begun when `visit_file` (the drop file, a host path) was written, or now
// when it cannot be looked at; None when they are not one terminal.
TerminalSession SessionOfStandardIo(const std::string& visit_file);
