#include "app/information.h"

namespace {
constexpr const char* kHelp =
    "Usage: zorbelix [/L] [/Dseconds] [/P display-path]\n"
    "       zorbelix --help | --version\n"
    "A trivia door: the BBS starts it in the folder that holds the drop file\n"
    "(QXDOORS.DAT) and ZORBELIX.DAT.\n"
    "  /L or LOCAL  play without a caller when there is no drop file\n"
    "  /Dseconds    seconds per answer (10 when not a number)\n"
    "  /P path      the top-ten bulletins as path.BBS and path.CLR\n"
    "Settings (environment, see the README): ZORBELIX_BBS_NAME, ZORBELIX_SCREEN,\n"
    "  ZORBELIX_DRIVE_C (any letter), ZORBELIX_DOS_VERSION, ZORBELIX_COM1..4,\n"
    "  ZORBELIX_COM1_UART..ZORBELIX_COM4_UART\n"
    "Sysop keys: Shift+F1 sends the caller back to the BBS (exit code 1),\n"
    "  Shift+F9 hangs up.\n";
}  // namespace

const char* DoorVersion() { return ZORBELIX_VERSION; }

bool AnswerInformationRequest(const std::vector<std::string>& parameters, std::ostream& out) {
  if (parameters.size() != 1) return false;
  const std::string& p = parameters[0];
  if (p == "--help" || p == "-h") {
    out << kHelp;
    return true;
  }
  if (p == "--version") {
    out << "zorbelix " << DoorVersion() << "\n";
    return true;
  }
  return false;
}
