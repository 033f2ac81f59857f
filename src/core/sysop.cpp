#include "core/sysop.h"

#include "core/text.h"
#include "platform/console/console.h"
#include "platform/dos/dos_errors.h"
#include "platform/runtime/halt.h"

namespace {
std::vector<std::string> g_told;
std::vector<PString> g_after_screen;

// Runs among the platform's last hooks: the terminal is put back first, so
// the lines land below the last screen instead of under the door's window.
void WriteAfterScreen() {
  ConsoleShutdown();
  for (const PString& line : g_after_screen) ConsoleReportLine(line);
  g_after_screen.clear();
}
}  // namespace

void TellSysop(const PString& line) {
  g_told.push_back(line.str());
  ConsoleReportLine(line);
  if (ActiveRenderer() == ConsoleRenderer::Terminal) {
    g_after_screen.push_back(line);
    AddPlatformExitHook(WriteAfterScreen);
  }
}

PString DosErrorText(uint16_t code) {
  const char* words = "error";
  switch (code) {
    case DosErrFileNotFound:
      words = "file not found";
      break;
    case DosErrPathNotFound:
      words = "path not found";
      break;
    case DosErrTooManyOpenFiles:
      words = "too many open files";
      break;
    case DosErrAccessDenied:
      words = "access denied";
      break;
    case DosErrWriteFault:
      words = "write fault";
      break;
    case DosErrReadFault:
      words = "read fault";
      break;
    case DosErrGeneralFailure:
      words = "general failure";
      break;
    case DosErrSharingViolation:
      words = "sharing violation";
      break;
    case DosErrLockViolation:
      words = "lock violation";
      break;
    case DosErrDiskFull:
      words = "disk full";
      break;
    case DosErrFileExists:
      words = "file exists";
      break;
    default:
      break;
  }
  return PString(words) + " (" + IntText(code) + ")";
}

const std::vector<std::string>& SysopLines() { return g_told; }

void ResetSysop() {
  g_told.clear();
  g_after_screen.clear();
}
