#include "app/information.h"

#include "platform/config/settings.h"

namespace {
constexpr const char* kUsage =
    "Usage: zorbelix [OPTION...] [/L] [/Dseconds] [/P display-path]\n"
    "       zorbelix --show-config [--config FILE]\n"
    "       zorbelix --check [OPTION...] [/L] [/P display-path]\n"
    "       zorbelix --nodes [--json] | --watch N\n"
    "       zorbelix --help | --version\n";

constexpr const char* kHelp =
    "A trivia door: the BBS starts it in the folder that holds the drop file\n"
    "(QXDOORS.DAT, DOOR32.SYS or DOOR.SYS) and ZORBELIX.DAT.\n"
    "  /L or LOCAL        play without a caller when there is no drop file\n"
    "  /Dseconds          seconds per answer (10 when not a number)\n"
    "  /P path            the top-ten bulletins as path.BBS and path.CLR\n"
    "Options (anywhere, before the rest is read):\n"
    "  -d, --dropfile PATH  the drop file, any of the three formats\n"
    "  -n, --node N         the node number (1-9999), for the log\n"
    "  --socket FD          the caller is on descriptor FD\n"
    "  --telnet on|off|auto telnet on the caller's line handed over\n"
    "  --connect HOST:PORT  connect to the BBS's server for the caller\n"
    "  --data DIR           ZORBELIX.DAT and the bulletins, when not here\n"
    "  --guest              no drop file: the caller's name is asked\n"
    "  --config FILE        the config file to read\n"
    "  --show-config        print the settings in force and where each came from\n"
    "  --check              try, as this user, what a visit needs; one line a problem\n"
    "  --nodes [--json]     the running doors: caller, time, score, line, idle\n"
    "  --watch N            node N's screen, live; the sysop's keys go to it;\n"
    "                       Ctrl-] detaches\n"
    "  -h, --help, --version\n"
    "Settings, each in the environment or in the config file (--config FILE,\n"
    "$ZORBELIX_CONFIG, /etc/quibblemore/zorbelix.ini; the README says where):\n";
constexpr const char* kKeys =
    "Sysop keys: Shift+F1 sends the caller back to the BBS (exit code 1),\n"
    "  Shift+F9 hangs up.\n";
}  // namespace

const char* DoorVersion() { return ZORBELIX_VERSION; }

void WriteUsage(std::ostream& out) { out << kUsage << "Try zorbelix --help for more.\n"; }

bool AnswerInformationRequest(const DoorOptions& options, std::ostream& out) {
  switch (options.Information) {
    case InformationAsked::Help:
      out << kUsage << kHelp;
      PrintSettingsHelp(out);
      out << kKeys;
      return true;
    case InformationAsked::Version:
      out << "zorbelix " << DoorVersion() << "\n";
      return true;
    case InformationAsked::None:
      break;
  }
  return false;
}
