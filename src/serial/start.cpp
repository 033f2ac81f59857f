#include "serial/start.h"

#include <string>

#include "core/door_state.h"
#include "platform/console/console.h"
#include "platform/pc/com_lines.h"
#include "platform/runtime/halt.h"
#include "serial/driver.h"
#include "serial/rings.h"
#include "serial/serial.h"

namespace {
constexpr uint8_t kReportMark = 0xFE;  // the small square of the PC character set

PString UartTypeText() {
  // The 16550A reports as a 16550.
  return UartKindName(UartType.Kind == UartKind::Uart16550A ? UartKind::Uart16550 : UartType.Kind);
}

// The drop file can name a port the PC does not have; say so before any
// register is touched and go back to the BBS.
void RefuseComPort() {
  PString line = PString("COM") + PString(std::to_string(DoorState.ComPort)) +
                 " cannot be used: only COM1-COM4 exist.";
  ConsoleWriteLn(line);
  ConsoleReportLine(line);
  Halt(1);
}
}  // namespace

uint16_t ChoosePortSpeed() {
  if (DoorState.UseCallerSpeed) return static_cast<uint16_t>(DoorState.CallerSpeed & 0xFFFF);
  return DoorState.PortSpeed;
}

void StartPort() {
  if (DoorState.ComPort < 1 || DoorState.ComPort > 4) RefuseComPort();
  RequireComLine(DoorState.ComPort);
  SerialSettings.Parity = 'N';
  SerialSettings.DataBits = 8;
  SerialSettings.StopBits = 1;
  SerialSettings.Port = DoorState.ComPort;
  SerialSettings.ChainInterrupt = false;
  SerialSettings.CtsRtsFlow = true;
  SerialSettings.DropDtrOnClose = false;
  SerialSettings.BufferedTransmit = false;
  RtsRaised = true;
  InitPortTable();
  ResetPortState();
  SetPortSpeed(ChoosePortSpeed());
  AssertRts();
  PurgeTransmit();
  PurgeReceive();
  ConsoleWriteLn(PString::OfChar(kReportMark) + " " + UartTypeText() + " UART detected.");
}
