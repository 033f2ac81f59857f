// The Linux-style options a BBS's door set-up passes. They are taken out of
// the command line first, with their values, and the rest goes through the
// DOS parameters (/L, /Dnn, /P path) as it stands, so that an option's value
// (a path holding "/D" or "/L") is never read as a DOS parameter.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/line/line_setting.h"

// What a lone -h/--help or --version asks for; the first one given wins.
enum class InformationAsked { None, Help, Version };

struct DoorOptions {
  std::optional<std::string> DropFile;    // -d, --dropfile
  int Node = 0;                           // -n, --node; 0: not given
  std::optional<int> Socket;              // --socket FD
  std::optional<TelnetMode> Telnet;       // --telnet on|off|auto
  std::optional<std::string> Connect;     // --connect HOST:PORT
  std::optional<std::string> DataFolder;  // --data DIR
  bool Guest = false;                     // --guest
  InformationAsked Information = InformationAsked::None;
  // The config file to read instead of the usual ones, and whether to print
  // the settings in force and end.
  std::optional<std::string> ConfigFile;   // --config FILE
  bool ShowConfig = false;                 // --show-config
  bool Check = false;                      // --check: try what a visit needs, then end
  bool Nodes = false;                      // --nodes: the running doors, one a line
  bool Json = false;                       // --json: --nodes as JSON
  int Watch = 0;                           // --watch N: node N's screen; 0: not asked
  std::vector<std::string> DosParameters;  // everything else, in order
};

struct SplitCommandLine {
  DoorOptions Options;
  std::string Problem;  // the first thing wrong, such as an unknown option
};

// Options may stand anywhere; "--name=value" is the same as "--name value";
// after "--" everything is a DOS parameter, and so is the parameter
// after "/P" (the display path), whatever it holds.
SplitCommandLine SplitOptions(const std::vector<std::string>& arguments);
