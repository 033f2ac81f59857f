#include "core/fatal.h"

#include "core/text.h"
#include "platform/console/console.h"
#include "platform/runtime/halt.h"

void FatalIoError(const char* operation, const PString& file, uint16_t code) {
  PString line = PString("I/O error ") + IntText(code) + " (" + operation + " " + file + ")";
  SetTextColour(PcColour::LightGrey);
  ConsoleWriteLn(line);
  ConsoleReportLine(line);
  Halt(code);
}
