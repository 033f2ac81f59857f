#include "exit_code.h"
#include "platform/console/console_fixture.h"
#include "serial/serial_fixture.h"
#include "serial/trace_expect_fixture.h"

namespace {

using namespace serial_test;

using StartPortTest = SerialTest;

TEST_F(StartPortTest, ReportsTheDetectedUartOnTheLocalScreenOnly) {
  struct Row {
    int com;
    UartKind model;
    const char* line;
  };
  const Row rows[] = {
      {1, UartKind::Uart8250, "\xFE 8250 UART detected."},
      {2, UartKind::Uart16450, "\xFE 16450 UART detected."},
      {3, UartKind::Uart16550, "\xFE 16550 UART detected."},
      {4, UartKind::Uart16550A, "\xFE 16550 UART detected."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("COM" + std::to_string(row.com) + " " + UartKindName(row.model));
    ResetConsole();
    SerialDriverInit();
    caller_ = ScriptedLine();
    Start(row.com, row.model);
    EXPECT_EQ(TrimmedRow(1), row.line);
    EXPECT_EQ(CursorRow(), 2) << "the line is ended";
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_TRUE(UartType.Detected);
    EXPECT_EQ(UartType.Kind, row.model);
    EXPECT_EQ(UartType.HasFifo, UartKindHasFifo(row.model));
    PortIn(0x80);
    EXPECT_EQ(caller_.Sent(), "") << "the report is not for the caller";
  }
}

TEST_F(StartPortTest, WritesTheDoorsLineSettingsAndLeavesThePortReady) {
  // Every setting the other way round first, and the rings not empty.
  SerialSettings.Parity = 'E';
  SerialSettings.DataBits = 7;
  SerialSettings.StopBits = 2;
  SerialSettings.CtsRtsFlow = false;
  SerialSettings.BufferedTransmit = true;
  SerialSettings.ChainInterrupt = true;
  SerialSettings.DropDtrOnClose = true;
  RtsRaised = false;
  ReceiveRing.Head = 10;
  ReceiveRing.Tail = 3;
  ReceiveRing.Count = 7;
  TransmitRing.Head = 20;
  TransmitRing.Tail = 5;
  TransmitRing.Count = 15;

  Start(2, UartKind::Uart16550A, 9600);

  EXPECT_EQ(SerialSettings.Port, 2);
  EXPECT_EQ(SerialSettings.Speed, 9600u);
  EXPECT_EQ(SerialSettings.Parity, 'N');
  EXPECT_EQ(SerialSettings.DataBits, 8);
  EXPECT_EQ(SerialSettings.StopBits, 1);
  EXPECT_TRUE(SerialSettings.CtsRtsFlow);
  EXPECT_FALSE(SerialSettings.BufferedTransmit);
  EXPECT_FALSE(SerialSettings.ChainInterrupt);
  EXPECT_FALSE(SerialSettings.DropDtrOnClose);
  EXPECT_TRUE(RtsRaised);

  EXPECT_EQ(ReceiveRing.Head, 0);
  EXPECT_EQ(ReceiveRing.Tail, 0);
  EXPECT_EQ(ReceiveRing.Count, 0);
  EXPECT_EQ(TransmitRing.Head, 0);
  EXPECT_EQ(TransmitRing.Tail, 0);
  EXPECT_EQ(TransmitRing.Count, 0);

  const Uart& uart = ComUart(2);
  EXPECT_EQ(uart.LineControl(), 0x03) << "8 data bits, no parity, 1 stop bit";
  EXPECT_EQ(uart.ModemControl(), 0x0B) << "DTR, RTS, OUT2";
  EXPECT_EQ(uart.InterruptEnable(), 0x0D) << "no transmit interrupt while nothing waits";
  EXPECT_TRUE(HandlerInstalled);
  EXPECT_TRUE(caller_.Rts());
  EXPECT_TRUE(caller_.Dtr());
}

TEST_F(StartPortTest, ChoosesTheSpeedAndProgramsItsDivisor) {
  struct Row {
    const char* name;
    bool use_caller_speed;
    int32_t caller_speed;
    uint16_t port_speed;
    uint16_t chosen;
    uint16_t divisor;
  };
  const Row rows[] = {
      {"the caller's 2400 over a port speed of 19200", true, 2400, 19200, 2400, 48},
      {"the caller's 2400 with no port speed", true, 2400, 0, 2400, 48},
      {"the port's 19200 over the caller's 2400", false, 2400, 19200, 19200, 6},
      {"the port's 19200 over the caller's 38400", false, 38400, 19200, 19200, 6},
      {"a port speed of 0", false, 2400, 0, 0, 1},
      {"a port speed not in the list", false, 2400, 14400, 14400, 1},
      {"the caller's 57600 fits in 16 bits", true, 57600, 2400, 57600, 2},
      {"the caller's 115200 arrives as its low 16 bits", true, 115200, 2400, 49664, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SerialDriverInit();
    caller_ = ScriptedLine();
    Rebuild(1, UartKind::Uart16450);
    DoorState.ComPort = 1;
    DoorState.UseCallerSpeed = row.use_caller_speed;
    DoorState.CallerSpeed = row.caller_speed;
    DoorState.PortSpeed = row.port_speed;
    EXPECT_EQ(ChoosePortSpeed(), row.chosen);
    StartPort();
    EXPECT_EQ(SerialSettings.Speed, row.chosen);
    EXPECT_EQ(ComUart(1).Divisor(), row.divisor);
    EXPECT_EQ(ComUart(1).LineControl(), 0x03);
  }
}

TEST_F(StartPortTest, RefusesAPortOtherThanCom1ToCom4WithoutTouchingAnyPort) {
  for (int com : {0, 5, 9, 255}) {
    SCOPED_TRACE(com);
    ResetConsole();
    SerialDriverInit();
    Rebuild(1);
    DoorState.ComPort = static_cast<uint8_t>(com);
    DoorState.PortSpeed = 2400;
    const InterruptHandler before = GetInterruptVector(0x0C);
    StartPortTrace();
    EXPECT_EQ(ExitCodeOf(StartPort), 1);
    StopPortTrace();
    EXPECT_TRUE(PortTrace().empty()) << TraceText(PortTrace(), {});
    const std::string line = TrimmedRow(1);
    EXPECT_NE(line.find("COM" + std::to_string(com)), std::string::npos) << line;
    EXPECT_NE(line.find("only COM1-COM4"), std::string::npos) << line;
    EXPECT_EQ(TrimmedRow(2), "") << "no UART report";
    EXPECT_FALSE(HandlerInstalled);
    EXPECT_EQ(GetInterruptVector(0x0C), before);
  }
}

}  // namespace
