#include "platform/console/console.h"
#include "platform/pc/cpu.h"
#include "platform/pc/ports.h"
#include "serial/driver.h"
#include "serial/rings.h"
#include "serial/serial.h"

std::array<PortTableEntry, 9> PortTable{};
SerialSettingsRecord SerialSettings;
UartTypeRecord UartType;
SavedUartStateRecord SavedUartState;
bool HandlerInstalled = false;
OpenPortRecord OpenPortState;

namespace {
constexpr int kPortCount = 8;
// Other ports on the open port's IRQ: their modem control byte as found,
// and whether it was kept.
std::array<uint8_t, kPortCount + 1> g_sibling_control{};
std::array<bool, kPortCount + 1> g_sibling_kept{};

uint16_t MaskPortFor(uint8_t irq) { return irq < 8 ? MasterPicMask : SlavePicMask; }
uint8_t MaskBitFor(uint8_t irq) { return static_cast<uint8_t>(1 << (irq & 7)); }
}  // namespace

InterruptsHeldOff::InterruptsHeldOff() : was_enabled_(InterruptsEnabled()) { DisableInterrupts(); }
InterruptsHeldOff::~InterruptsHeldOff() {
  if (was_enabled_) EnableInterrupts();
}

bool PortIsOpen() { return OpenPortState.Base != 0; }

void SerialDriverInit() {
  // At program start all of this is zero; clearing all of it here, not only
  // the parts the start-up needs, makes this the driver's reset as well.
  ResetRings();
  UartType = UartTypeRecord{};
  SavedUartState = SavedUartStateRecord{};
  g_sibling_control.fill(0);
  g_sibling_kept.fill(false);
  SerialSettings = SerialSettingsRecord{};
  PortTable.fill({0, 0, 0});
  HandlerInstalled = false;
  OpenPortState = OpenPortRecord{};
}

void InitPortTable() {
  PortTable[1] = {0x3F8, 4, 0x0C};
  PortTable[2] = {0x2F8, 3, 0x0B};
  PortTable[3] = {0x3E8, 4, 0x0C};
  PortTable[4] = {0x2E8, 3, 0x0B};
  for (int p = 5; p <= kPortCount; ++p) PortTable[p] = {0, 0, 0x08};
}

void ResetPortState() {
  HandlerInstalled = false;
  ReceiveRing.Count = 0;
}

int DivisorEntryFor(uint32_t speed) {
  switch (speed) {
    case 110:  // no divisor for 110 here: 150 bit/s, the table's first entry
      return 0;
    case 300:
      return 1;
    case 1200:
      return 2;
    case 2400:
      return 3;
    case 4800:
      return 4;
    case 9600:
      return 5;
    case 19200:
      return 6;
    case 38400:
      return 7;
    case 57600:
      return 8;
    default:
      return 9;
  }
}

uint8_t LineControlValue(char parity, int16_t dataBits, int16_t stopBits) {
  uint8_t value = 0;
  switch (parity) {
    case 'E':
      value += 0x18;
      break;
    case 'O':
      value += 0x08;
      break;
    case 'M':
      value += 0x28;
      break;
    case 'S':
      value += 0x38;
      break;
    default:
      break;
  }
  value += dataBits == 7 ? 0x02 : 0x03;
  if (stopBits != 1) value += 0x04;
  return value;
}

void SetPortSpeed(uint16_t speed) {
  SerialSettings.Speed = speed;
  ApplyPortSettings();
}

void ApplyPortSettings() {
  int entry = DivisorEntryFor(SerialSettings.Speed);
  ReleasePort(true, true);
  OpenPort(SerialSettings.Port, entry, SerialSettings.Parity, SerialSettings.DataBits,
           SerialSettings.StopBits);
  PurgeTransmit();
  PurgeReceive();
}

void SetLineControl(uint8_t value, int entry) {
  uint16_t divisor = DivisorTable[entry];
  PortOut(OpenPortState.LineControl, DivisorLatchOn | value);
  PortOut(OpenPortState.InterruptEnable, static_cast<uint8_t>(divisor >> 8));
  PortOut(OpenPortState.Data, static_cast<uint8_t>(divisor & 0xFF));
  PortOut(OpenPortState.LineControl, value);
}

void DetectUart() {
  UartType = UartTypeRecord{};
  PortOut(OpenPortState.Identification, FifoOnTrigger8);
  uint8_t id = PortIn(OpenPortState.Identification);
  if (id >= 0xC0)
    UartType.Is16550A = true;
  else if (id >= 0x80)
    UartType.Is16550 = true;
  UartType.HasFifo = UartType.Is16550A || UartType.Is16550;
  if (!UartType.HasFifo) {
    PortOut(OpenPortState.Scratch, ScratchProbe);
    if (PortIn(OpenPortState.Scratch) == ScratchProbe)
      UartType.Is16450 = true;
    else
      UartType.Is8250 = true;
  }
}

void OpenPort(uint8_t port, int entry, char parity, int16_t dataBits, int16_t stopBits) {
  const PortTableEntry& table = PortTable[port];
  uint16_t base = table.Base;
  uint8_t irq = table.Irq;
  uint16_t mcr = base + ModemControlOffset, ier = base + InterruptEnableOffset,
           lcr = base + LineControlOffset;
  uint16_t mask_port = MaskPortFor(irq);
  uint8_t mask_bit = MaskBitFor(irq);

  if (!SavedUartState.Saved) {
    SavedUartState.ModemControl = PortIn(mcr);
    SavedUartState.InterruptEnable = PortIn(ier);
    SavedUartState.LineControl = PortIn(lcr);
    PortOut(lcr, DivisorLatchOn | SavedUartState.LineControl);
    SavedUartState.DivisorHigh = PortIn(base + InterruptEnableOffset);
    SavedUartState.DivisorLow = PortIn(base + ReceiveBufferOffset);
    PortOut(lcr, SavedUartState.LineControl & static_cast<uint8_t>(~DivisorLatchOn));
    SavedUartState.MaskBit = PortIn(mask_port) & mask_bit;
    SavedUartState.Saved = true;
  }

  PortOut(base + IdentificationOffset, 0x00);
  PortIn(base + IdentificationOffset);

  OpenPortState.Number = port;
  OpenPortState.Irq = irq;
  OpenPortState.Base = base;
  OpenPortState.Data = base + ReceiveBufferOffset;
  OpenPortState.InterruptEnable = ier;
  OpenPortState.Identification = base + IdentificationOffset;
  OpenPortState.LineControl = lcr;
  OpenPortState.ModemControl = mcr;
  OpenPortState.LineStatus = base + LineStatusOffset;
  OpenPortState.ModemStatus = base + ModemStatusOffset;
  OpenPortState.Scratch = base + ScratchOffset;

  SetLineControl(LineControlValue(parity, dataBits, stopBits), entry);
  PortOut(ier, 0x00);

  DisableInterrupts();
  DetectUart();
  if (!HandlerInstalled) {
    PreviousHandler = GetInterruptVector(table.Vector);
    SetInterruptVector(table.Vector, UartType.HasFifo ? UartFifoInterrupt : UartInterrupt);
    HandlerInstalled = true;
  }

  // Some controllers need telling more than once; give up after a few.
  int writes = 0;
  uint8_t mask;
  do {
    mask = PortIn(mask_port);
    PortOut(mask_port, mask & static_cast<uint8_t>(~mask_bit));
    ++writes;
    mask = PortIn(mask_port);
  } while ((mask & mask_bit) && writes < MaskWriteLimit);

  PortOut(mcr, ModemControlDtr | ModemControlRts | ModemControlOut2);
  PortOut(ier, EnableReceivedData | EnableLineStatus | EnableModemStatus);

  // Clear whatever line-status, modem-status, transmit or received-data
  // condition the UART still holds.
  PortIn(base + LineStatusOffset);
  PortIn(base + ModemStatusOffset);
  PortIn(base + IdentificationOffset);
  PortIn(base + ReceiveBufferOffset);

  LastModemStatus = 0xFF;

  // A port that shares our IRQ would fight our UART for the line: take its
  // OUT2 away while we are open.
  for (int p = 1; p <= kPortCount; ++p) {
    if (p == port || PortTable[p].Irq != irq || g_sibling_kept[p]) continue;
    uint16_t sibling = PortTable[p].Base + ModemControlOffset;
    g_sibling_control[p] = PortIn(sibling);
    g_sibling_kept[p] = true;
    PortOut(sibling, g_sibling_control[p] & static_cast<uint8_t>(~ModemControlOut2));
  }
  EnableInterrupts();
}

void ReleasePort(bool restore, bool dtrHigh) {
  if (!HandlerInstalled) return;
  const uint8_t irq = OpenPortState.Irq;
  const uint16_t mask_port = MaskPortFor(irq);

  DisableInterrupts();
  PortOut(mask_port, PortIn(mask_port) | SavedUartState.MaskBit);
  PortOut(OpenPortState.InterruptEnable, 0x00);
  PortOut(OpenPortState.ModemControl, PortIn(OpenPortState.ModemControl) & ModemControlDtr);
  SetInterruptVector(PortTable[OpenPortState.Number].Vector, PreviousHandler);
  EnableInterrupts();
  HandlerInstalled = false;

  if (UartType.HasFifo) PortOut(OpenPortState.Identification, 0x00);

  DisableInterrupts();
  for (int p = 1; p <= kPortCount; ++p) {
    if (!g_sibling_kept[p]) continue;
    PortOut(PortTable[p].Base + ModemControlOffset, g_sibling_control[p]);
    g_sibling_kept[p] = false;
  }
  if (SavedUartState.Saved && restore) {
    if (dtrHigh)
      SavedUartState.ModemControl |= ModemControlDtr;
    else
      SavedUartState.ModemControl &= static_cast<uint8_t>(~ModemControlDtr);
    PortOut(OpenPortState.ModemControl, SavedUartState.ModemControl);
    PortOut(OpenPortState.InterruptEnable, SavedUartState.InterruptEnable);
    PortOut(OpenPortState.LineControl, SavedUartState.LineControl | DivisorLatchOn);
    PortOut(OpenPortState.InterruptEnable, SavedUartState.DivisorHigh);
    PortOut(OpenPortState.Data, SavedUartState.DivisorLow);
    PortOut(OpenPortState.LineControl,
            SavedUartState.LineControl & static_cast<uint8_t>(~DivisorLatchOn));
    SavedUartState.Saved = false;
  }
  EnableInterrupts();
}

void SetDtr(uint8_t state) {
  if (!PortIsOpen()) return;
  InterruptsHeldOff held;
  uint8_t mcr = PortIn(OpenPortState.ModemControl);
  if (state == 1) mcr |= ModemControlDtr;
  if (state == 0) mcr &= static_cast<uint8_t>(~ModemControlDtr);
  PortOut(OpenPortState.ModemControl, mcr);
}

void PulseDtr() {
  SetDtr(0);
  DelayMs(500);
  SetDtr(1);
}

void AssertRts() {
  if (!SerialSettings.CtsRtsFlow || !PortIsOpen()) return;
  InterruptsHeldOff held;
  PortOut(OpenPortState.ModemControl, PortIn(OpenPortState.ModemControl) | ModemControlRts);
}

void ClosePort(bool restore) {
  if (SerialSettings.DropDtrOnClose) SetDtr(0);
  ReleasePort(restore, !SerialSettings.DropDtrOnClose);
}
