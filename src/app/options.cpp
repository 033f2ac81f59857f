#include "app/options.h"

#include <string_view>

namespace {
constexpr int kMostNode = 9999;
constexpr long kMostDescriptor = 1 << 20;
// A drop file or data folder is a DOS name of at most 255 characters, and the
// data folder's files add their own names to it.
constexpr std::size_t kMostPath = 255;
constexpr std::size_t kMostDataFolder = 200;

bool DecimalIn(std::string_view text, long least, long most, long& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= least && value <= most;
}

bool IsDisplaySwitch(const std::string& parameter) {
  return parameter.size() == 2 && parameter[0] == '/' &&
         (parameter[1] == 'P' || parameter[1] == 'p');
}

enum class Takes { Nothing, Value };

struct OptionName {
  const char* Short;  // "-d", or nullptr
  const char* Long;   // "--dropfile"
  Takes Argument;
};

constexpr OptionName kOptions[] = {
    {"-d", "--dropfile", Takes::Value},         {"-n", "--node", Takes::Value},
    {nullptr, "--socket", Takes::Value},        {nullptr, "--telnet", Takes::Value},
    {nullptr, "--connect", Takes::Value},       {nullptr, "--data", Takes::Value},
    {nullptr, "--guest", Takes::Nothing},       {"-h", "--help", Takes::Nothing},
    {nullptr, "--version", Takes::Nothing},     {nullptr, "--config", Takes::Value},
    {nullptr, "--show-config", Takes::Nothing}, {nullptr, "--check", Takes::Nothing},
    {nullptr, "--nodes", Takes::Nothing},       {nullptr, "--json", Takes::Nothing},
    {nullptr, "--watch", Takes::Value},
};

// Stores one option's value; the problem when it cannot be taken.
std::string Take(const OptionName& option, const std::string& value, DoorOptions& o) {
  std::string_view name = option.Long;
  auto bad = [&](const std::string& expected) { return std::string(name) + " takes " + expected; };
  long number = 0;
  if (name == "--dropfile") {
    if (value.empty() || value.size() > kMostPath) return bad("the drop file's path");
    o.DropFile = value;
  } else if (name == "--node") {
    if (!DecimalIn(value, 1, kMostNode, number)) return bad("a node number from 1 to 9999");
    o.Node = static_cast<int>(number);
  } else if (name == "--socket") {
    if (!DecimalIn(value, 0, kMostDescriptor, number)) return bad("a descriptor number");
    o.Socket = static_cast<int>(number);
  } else if (name == "--telnet") {
    if (value == "on")
      o.Telnet = TelnetMode::On;
    else if (value == "off")
      o.Telnet = TelnetMode::Off;
    else if (value == "auto")
      o.Telnet = TelnetMode::Auto;
    else
      return bad("on, off or auto");
  } else if (name == "--connect") {
    ParsedLineSetting parsed = ParseLineSetting("connect:" + value);
    if (value.find(',') != std::string::npos || !parsed.Setting)
      return bad("HOST:PORT" + (parsed.Problem.empty() ? "" : " (" + parsed.Problem + ")"));
    o.Connect = value;
  } else if (name == "--data") {
    if (value.empty() || value.size() > kMostDataFolder)
      return bad("a folder (at most 200 characters)");
    o.DataFolder = value;
  } else if (name == "--config") {
    if (value.empty()) return bad("a file");
    o.ConfigFile = value;
  } else if (name == "--guest") {
    o.Guest = true;
  } else if (name == "--show-config") {
    o.ShowConfig = true;
  } else if (name == "--check") {
    o.Check = true;
  } else if (name == "--nodes") {
    o.Nodes = true;
  } else if (name == "--json") {
    o.Json = true;
  } else if (name == "--watch") {
    if (!DecimalIn(value, 1, kMostNode, number)) return bad("a node number from 1 to 9999");
    o.Watch = static_cast<int>(number);
  } else if (o.Information == InformationAsked::None) {
    o.Information = name == "--help" ? InformationAsked::Help : InformationAsked::Version;
  }
  return {};
}
}  // namespace

SplitCommandLine SplitOptions(const std::vector<std::string>& arguments) {
  SplitCommandLine split;
  DoorOptions& o = split.Options;
  bool only_dos_parameters = false;
  bool display_path_next = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (only_dos_parameters || display_path_next || a.empty() || a[0] != '-') {
      o.DosParameters.push_back(a);
      display_path_next = !display_path_next && IsDisplaySwitch(a);
      continue;
    }
    if (a == "--") {
      only_dos_parameters = true;
      continue;
    }
    std::size_t equals = a.starts_with("--") ? a.find('=') : std::string::npos;
    std::string name = a.substr(0, equals);
    const OptionName* option = nullptr;
    for (const OptionName& candidate : kOptions)
      if (name == candidate.Long || (candidate.Short && name == candidate.Short))
        option = &candidate;
    if (!option) {
      split.Problem = "unknown option " + name;
      return split;
    }
    std::string value;
    if (option->Argument == Takes::Nothing) {
      if (equals != std::string::npos) {
        split.Problem = std::string(option->Long) + " takes no value";
        return split;
      }
    } else if (equals != std::string::npos) {
      value = a.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      split.Problem = name + " needs a value";
      return split;
    }
    if (std::string problem = Take(*option, value, o); !problem.empty()) {
      split.Problem = problem;
      return split;
    }
  }
  if (o.Socket && o.Connect)
    split.Problem = "--socket and --connect both say where the caller is";
  else if (o.Guest && o.DropFile)
    split.Problem = "--guest plays without a drop file; leave out -d";
  else if (o.Json && !o.Nodes)
    split.Problem = "--json goes with --nodes";
  else if (o.Nodes && o.Watch)
    split.Problem = "--nodes and --watch are two things: one at a time";
  return split;
}
