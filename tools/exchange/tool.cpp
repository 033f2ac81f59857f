#include "exchange/tool.h"

#include <optional>

#include "app/data_folder.h"
#include "app/information.h"
#include "app/options.h"
#include "app/program.h"
#include "app/settings.h"
#include "core/door_state.h"
#include "exchange/exchange.h"
#include "exchange/report.h"
#include "league/league_settings.h"
#include "platform/config/config.h"
#include "platform/config/settings.h"
#include "platform/sysop/sysop_log.h"

namespace {
constexpr const char* kProgram = "zorbelix-league";

constexpr const char* kUsage =
    "Usage:\n"
    "  zorbelix-league [--config FILE] export\n"
    "      Send this board's top ten to the hub (on the hub: send the\n"
    "      league's list to every member).\n"
    "  zorbelix-league [--config FILE] import\n"
    "      Check and take the packets that arrived; write the league's\n"
    "      bulletins (on the hub: and send the league's list to every member).\n"
    "  zorbelix-league [--config FILE] show [--json] [--local]\n"
    "      Print the league's list (--local: this board's own), as text or JSON.\n"
    "  zorbelix-league [--config FILE] status\n"
    "      Say when the hub or each member was last heard from.\n"
    "  zorbelix-league --help | --version\n"
    "\n"
    "The [league] settings of the door's config file say who this board is\n"
    "in which league; docs/league.md sets a league up with binkd.\n"
    "Exit status: 0 done, 1 it could not be done (the reason is said), 2 wrong\n"
    "command line.\n";

struct CommandLine {
  std::optional<LeagueCommand> Command;
  std::optional<std::string> ConfigFile;
  ShownAs As = ShownAs::Text;
  ShownList List = ShownList::League;
  bool Help = false, Version = false;
};

std::string ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& line) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--help" || a == "-h") {
      line.Help = true;
    } else if (a == "--version") {
      line.Version = true;
    } else if (a == "--config" || a.rfind("--config=", 0) == 0) {
      if (line.ConfigFile) return "--config given twice";
      if (a == "--config" && i + 1 == arguments.size()) return "--config needs a file";
      line.ConfigFile = a == "--config" ? arguments[++i] : a.substr(9);
    } else if (a == "--json") {
      line.As = ShownAs::Json;
    } else if (a == "--local") {
      line.List = ShownList::Local;
    } else if (!a.empty() && a[0] == '-') {
      return "unknown option " + a;
    } else if (line.Command) {
      return "one command at a time: " + a + " follows another";
    } else if (a == "export") {
      line.Command = LeagueCommand::Export;
    } else if (a == "import") {
      line.Command = LeagueCommand::Import;
    } else if (a == "show") {
      line.Command = LeagueCommand::Show;
    } else if (a == "status") {
      line.Command = LeagueCommand::Status;
    } else {
      return "unknown command " + a;
    }
  }
  if (line.Help || line.Version) return {};
  if (!line.Command) return "name a command";
  bool shows = *line.Command == LeagueCommand::Show;
  if (!shows && (line.As == ShownAs::Json || line.List == ShownList::Local))
    return "--json and --local are for show";
  return {};
}

SysopLogTarget LogTarget() {
  switch (DoorSettings.Log) {
    case LogChoice::None:
      return SysopLogTarget::None;
    case LogChoice::Syslog:
      return SysopLogTarget::Syslog;
    case LogChoice::File:
      return SysopLogTarget::File;
    case LogChoice::Default:
    case LogChoice::StandardError:
      break;
  }
  return SysopLogTarget::StandardError;
}

// The settings, the log and the board's bulletins' names, as the door has
// them; empty, or why the tool cannot go on.
std::string Prepare(const CommandLine& line, std::ostream& err) {
  ResetSettings();
  RegisterPlatformSettings();
  RegisterDoorSettings();
  DoorOptions options;
  options.ConfigFile = line.ConfigFile;
  SettingsResult result = LoadDoorSettings(options);
  for (const std::string& warning : result.Warnings) err << kProgram << ": " << warning << "\n";
  if (!result.Errors.empty()) {
    for (const std::string& error : result.Errors) err << kProgram << ": " << error << "\n";
    return "the settings cannot be used";
  }
  if (std::string why = OpenSysopLog(LogTarget(), DoorSettings.LogPath); !why.empty())
    return "the log " + DoorSettings.LogPath + " cannot be opened: " + why;
  DoorState.HeaderLine = HeaderFor(DoorState.BbsName);
  DoorState.DisplayBase = PString();
  if (!LeagueSettings.DisplayPath.empty())
    ::ParseCommandLine({PString("/P"), PString(LeagueSettings.DisplayPath)});
  ChooseBulletinNames(FindDataFiles());
  return LeagueSettingsProblem(*line.Command);
}
}  // namespace

int RunLeagueTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  CommandLine line;
  if (std::string why = ParseCommandLine(arguments, line); !why.empty()) {
    err << kProgram << ": " << why << "\n\n" << kUsage;
    return LeagueUsage;
  }
  if (line.Help) {
    out << kUsage;
    return LeagueOk;
  }
  if (line.Version) {
    out << kProgram << " " << DoorVersion() << "\n";
    return LeagueOk;
  }
  std::string why = Prepare(line, err);
  if (why.empty()) {
    switch (*line.Command) {
      case LeagueCommand::Export:
        why = ExportPackets(out);
        break;
      case LeagueCommand::Import:
        why = ImportPackets(out);
        break;
      case LeagueCommand::Show:
        why = ShowList(line.List, line.As, out);
        break;
      case LeagueCommand::Status:
        why = ShowStatus(out);
        break;
    }
  }
  if (why.empty()) return LeagueOk;
  err << kProgram << ": " << why << "\n";
  return LeagueProblem;
}
