#include "core/sysop.h"

#include "platform/console/console.h"
#include "platform/console/sysop_log.h"

void TellSysop(const PString& line) {
  SysopLog(line.view());
  if (SysopLogIn() != SysopLogTarget::StandardError) SysopMessage(line.view());
}
