#include "app/information.h"

namespace {
constexpr const char* kHelp =
    "Usage: zorbelix [--config FILE] [/L] [/Dseconds] [/P display-path]\n"
    "       zorbelix --show-config [--config FILE]\n"
    "       zorbelix --help | --version\n"
    "A trivia door: the BBS starts it in the folder that holds the drop file\n"
    "(QXDOORS.DAT) and ZORBELIX.DAT.\n"
    "  /L or LOCAL  play without a caller when there is no drop file\n"
    "  /Dseconds    seconds per answer (10 when not a number)\n"
    "  /P path      the top-ten bulletins as path.BBS and path.CLR\n";
constexpr const char* kKeys =
    "Sysop keys: Shift+F1 sends the caller back to the BBS (exit code 1),\n"
    "  Shift+F9 hangs up.\n";
}  // namespace

const char* DoorVersion() { return ZORBELIX_VERSION; }

bool AnswerInformationRequest(const std::vector<std::string>& parameters, std::ostream& out) {
  if (parameters.size() != 1) return false;
  const std::string& p = parameters[0];
  if (p == "--help" || p == "-h") {
    out << kHelp << "Settings, each in the environment or in the config file (--config FILE,\n"
        << "$ZORBELIX_CONFIG, /etc/quibblemore/zorbelix.ini; the README says where):\n";
    PrintSettingsHelp(out);
    out << kKeys;
    return true;
  }
  if (p == "--version") {
    out << "zorbelix " << DoorVersion() << "\n";
    return true;
  }
  return false;
}

std::string TakeSettingsOptions(std::vector<std::string>& parameters, SettingsInput& settings,
                                bool& show_config) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i] == "--show-config") {
      show_config = true;
    } else if (parameters[i] == "--config") {
      if (i + 1 >= parameters.size()) return "--config needs the config file's name";
      settings.ConfigFile = parameters[++i];
    } else {
      rest.push_back(parameters[i]);
    }
  }
  parameters = rest;
  return {};
}
