#include "core/sysop.h"

#include "core/text.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_errors.h"
#include "platform/sysop/sysop_log.h"
#include "platform/sysop/sysop_messages.h"

namespace {
std::vector<std::string> g_told;
}  // namespace

void TellSysop(const PString& line) {
  g_told.push_back(line.str());
  SysopLog(line.view());
  if (SysopLogIn() != SysopLogTarget::StandardError) SysopMessage(line.view());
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

PString FileText(const PString& dos_name) {
  std::string host = DosHostPath(dos_name.view());
  return host.empty() ? dos_name : PString(host);
}

PString FileErrorText(const PString& dos_name, uint16_t code) {
  std::string advice = DosNameAdvice(dos_name.view());
  return DosErrorText(code) + (advice.empty() ? "" : "; " + advice);
}

const std::vector<std::string>& SysopLines() { return g_told; }

void ResetSysop() { g_told.clear(); }
