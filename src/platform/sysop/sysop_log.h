// The sysop's log: one line per event (start, the caller, the end and its
// reason, the top ten, every failure line), in a file of its own, in the
// system log or on standard error. A file is opened for appending, so that
// nodes sharing it interleave whole lines.
#pragma once

#include <string>
#include <string_view>

enum class SysopLogTarget { None, StandardError, Syslog, File };

// Starts the log; `path` is for File. Returns why it cannot be, or nothing.
// Standard error takes the lines as the sysop's messages do: held while a
// screen is drawn there, written once it has ended.
std::string OpenSysopLog(SysopLogTarget target, const std::string& path);
SysopLogTarget SysopLogIn();
// The node the lines name (0: none).
void SetSysopLogNode(int node);
// One line: CP437, shown as UTF-8 with control bytes as '?', behind the
// time (in a file), the process and the node.
void SysopLog(std::string_view cp437_line);
// Every line said for the sysop so far, to the system log: for a start that
// failed where nothing else could reach the sysop.
void SysopLogAgainToSyslog();
// The descriptor of a log file, -1 otherwise (to keep it off a caller's line).
int SysopLogDescriptor();
// `path` is a character device that can take the log's lines (/dev/console):
// for the set-up check, which opens files through DOS, where a device is
// no file. Opened and closed again, without waiting.
bool IsADeviceForTheLog(const std::string& path);

// One line (UTF-8) to the system log, as the door's.
void SayToSyslog(const std::string& line);

// Closed and back to no log; for start-up and tests.
void ResetSysopLog();
