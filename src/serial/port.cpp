#include "platform/console/console.h"
#include "platform/pc/interrupts.h"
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

uint16_t MaskPortFor(uint8_t irq) { return irq < 8 ? MasterMaskPort : SlaveMaskPort; }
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
  for (int p = 1; p <= ComPortCount; ++p)
    PortTable[p] = {ComBase[p - 1], ComIrq[p - 1], IrqVector(ComIrq[p - 1])};
  // No UART behind these; their vector is IRQ 0's, which the driver never hooks.
  for (int p = ComPortCount + 1; p <= kPortCount; ++p) PortTable[p] = {0, 0, IrqVector(0)};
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

uint8_t LineControlValue(char parity, int16_t data_bits, int16_t stop_bits) {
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
  value += data_bits == 7 ? 0x02 : 0x03;
  if (stop_bits != 1) value += 0x04;
  return value;
}

void SetPortSpeed(uint16_t speed) {
  SerialSettings.Speed = speed;
  ApplyPortSettings();
}

void ApplyPortSettings() {
  int entry = DivisorEntryFor(SerialSettings.Speed);
  ReleasePort(UartRestore::AsFound, DtrAfterRelease::High);
  OpenPort(SerialSettings.Port, entry, SerialSettings.Parity, SerialSettings.DataBits,
           SerialSettings.StopBits);
  PurgeTransmit();
  PurgeReceive();
}

void SetLineControl(uint8_t value, int entry) {
  uint16_t divisor = DivisorTable[entry];
  PortOut(OpenPortState.LineControl, Lcr::DivisorLatch | value);
  PortOut(OpenPortState.InterruptEnable, static_cast<uint8_t>(divisor >> 8));
  PortOut(OpenPortState.Data, static_cast<uint8_t>(divisor & 0xFF));
  PortOut(OpenPortState.LineControl, value);
}

void DetectUart() {
  UartType = UartTypeRecord{};
  PortOut(OpenPortState.Identification, FifoOnTrigger8);
  uint8_t id = PortIn(OpenPortState.Identification);
  if (id >= 0xC0) {
    UartType.Kind = UartKind::Uart16550A;
  } else if (id >= 0x80) {
    UartType.Kind = UartKind::Uart16550;
  } else {
    PortOut(OpenPortState.Scratch, ScratchProbe);
    bool scratch = PortIn(OpenPortState.Scratch) == ScratchProbe;
    UartType.Kind = scratch ? UartKind::Uart16450 : UartKind::Uart8250;
  }
  UartType.HasFifo = UartKindHasFifo(UartType.Kind);
  UartType.Detected = true;
}

namespace {
// The UART's registers and the IRQ's mask bit as the first open finds them,
// for the close to put back.
void SaveUartState(uint16_t base, uint16_t mask_port, uint8_t mask_bit) {
  if (SavedUartState.Saved) return;
  uint16_t lcr = base + UartReg::LineControl;
  SavedUartState.ModemControl = PortIn(base + UartReg::ModemControl);
  SavedUartState.InterruptEnable = PortIn(base + UartReg::InterruptEnable);
  SavedUartState.LineControl = PortIn(lcr);
  PortOut(lcr, Lcr::DivisorLatch | SavedUartState.LineControl);
  SavedUartState.DivisorHigh = PortIn(base + UartReg::InterruptEnable);
  SavedUartState.DivisorLow = PortIn(base + UartReg::Data);
  PortOut(lcr, SavedUartState.LineControl & static_cast<uint8_t>(~Lcr::DivisorLatch));
  SavedUartState.MaskBit = PortIn(mask_port) & mask_bit;
  SavedUartState.Saved = true;
}

void RecordOpenPort(uint8_t port, uint8_t irq, uint16_t base) {
  OpenPortState.Number = port;
  OpenPortState.Irq = irq;
  OpenPortState.Base = base;
  OpenPortState.Data = base + UartReg::Data;
  OpenPortState.InterruptEnable = base + UartReg::InterruptEnable;
  OpenPortState.Identification = base + UartReg::Identification;
  OpenPortState.LineControl = base + UartReg::LineControl;
  OpenPortState.ModemControl = base + UartReg::ModemControl;
  OpenPortState.LineStatus = base + UartReg::LineStatus;
  OpenPortState.ModemStatus = base + UartReg::ModemStatus;
  OpenPortState.Scratch = base + UartReg::Scratch;
}

void InstallHandler(uint8_t vector) {
  if (HandlerInstalled) return;
  PreviousHandler = GetInterruptVector(vector);
  SetInterruptVector(vector, UartType.HasFifo ? UartFifoInterrupt : UartInterrupt);
  HandlerInstalled = true;
}

void UnmaskIrq(uint16_t mask_port, uint8_t mask_bit) {
  int writes = 0;
  uint8_t mask;
  do {
    mask = PortIn(mask_port);
    PortOut(mask_port, mask & static_cast<uint8_t>(~mask_bit));
    ++writes;
    mask = PortIn(mask_port);
  } while ((mask & mask_bit) && writes < MaskWriteLimit);
}

// Clears whatever line-status, modem-status, transmit or received-data
// condition the UART still holds.
void ClearUartConditions(uint16_t base) {
  PortIn(base + UartReg::LineStatus);
  PortIn(base + UartReg::ModemStatus);
  PortIn(base + UartReg::Identification);
  PortIn(base + UartReg::Data);
}

// A port that shares our IRQ would fight our UART for the line: take its
// OUT2 away while we are open.
void QuietSiblings(uint8_t port, uint8_t irq) {
  for (int p = 1; p <= kPortCount; ++p) {
    if (p == port || PortTable[p].Irq != irq || g_sibling_kept[p]) continue;
    uint16_t sibling = PortTable[p].Base + UartReg::ModemControl;
    g_sibling_control[p] = PortIn(sibling);
    g_sibling_kept[p] = true;
    PortOut(sibling, g_sibling_control[p] & static_cast<uint8_t>(~Mcr::Out2));
  }
}
}  // namespace

void OpenPort(uint8_t port, int entry, char parity, int16_t data_bits, int16_t stop_bits) {
  const PortTableEntry& table = PortTable[port];
  const uint16_t base = table.Base;
  const uint16_t mask_port = MaskPortFor(table.Irq);
  const uint8_t mask_bit = MaskBitFor(table.Irq);

  SaveUartState(base, mask_port, mask_bit);
  PortOut(base + UartReg::FifoControl, 0x00);
  PortIn(base + UartReg::Identification);
  RecordOpenPort(port, table.Irq, base);
  SetLineControl(LineControlValue(parity, data_bits, stop_bits), entry);
  PortOut(OpenPortState.InterruptEnable, 0x00);

  DisableInterrupts();
  DetectUart();
  InstallHandler(table.Vector);
  UnmaskIrq(mask_port, mask_bit);
  PortOut(OpenPortState.ModemControl, Mcr::Dtr | Mcr::Rts | Mcr::Out2);
  PortOut(OpenPortState.InterruptEnable, Ier::ReceivedData | Ier::LineStatus | Ier::ModemStatus);
  ClearUartConditions(base);
  LastModemStatus = 0xFF;
  QuietSiblings(port, table.Irq);
  EnableInterrupts();
}

void ReleasePort(UartRestore restore, DtrAfterRelease dtr) {
  if (!HandlerInstalled) return;
  const uint8_t irq = OpenPortState.Irq;
  const uint16_t mask_port = MaskPortFor(irq);

  DisableInterrupts();
  PortOut(mask_port, PortIn(mask_port) | SavedUartState.MaskBit);
  PortOut(OpenPortState.InterruptEnable, 0x00);
  PortOut(OpenPortState.ModemControl, PortIn(OpenPortState.ModemControl) & Mcr::Dtr);
  SetInterruptVector(PortTable[OpenPortState.Number].Vector, PreviousHandler);
  EnableInterrupts();
  HandlerInstalled = false;

  if (UartType.HasFifo) PortOut(OpenPortState.Identification, 0x00);

  DisableInterrupts();
  for (int p = 1; p <= kPortCount; ++p) {
    if (!g_sibling_kept[p]) continue;
    PortOut(PortTable[p].Base + UartReg::ModemControl, g_sibling_control[p]);
    g_sibling_kept[p] = false;
  }
  if (SavedUartState.Saved && restore == UartRestore::AsFound) {
    if (dtr == DtrAfterRelease::High)
      SavedUartState.ModemControl |= Mcr::Dtr;
    else
      SavedUartState.ModemControl &= static_cast<uint8_t>(~Mcr::Dtr);
    PortOut(OpenPortState.ModemControl, SavedUartState.ModemControl);
    PortOut(OpenPortState.InterruptEnable, SavedUartState.InterruptEnable);
    PortOut(OpenPortState.LineControl, SavedUartState.LineControl | Lcr::DivisorLatch);
    PortOut(OpenPortState.InterruptEnable, SavedUartState.DivisorHigh);
    PortOut(OpenPortState.Data, SavedUartState.DivisorLow);
    PortOut(OpenPortState.LineControl,
            SavedUartState.LineControl & static_cast<uint8_t>(~Lcr::DivisorLatch));
    SavedUartState.Saved = false;
  }
  EnableInterrupts();
}

void SetDtr(uint8_t state) {
  if (!PortIsOpen()) return;
  InterruptsHeldOff held;
  uint8_t mcr = PortIn(OpenPortState.ModemControl);
  if (state == 1) mcr |= Mcr::Dtr;
  if (state == 0) mcr &= static_cast<uint8_t>(~Mcr::Dtr);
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
  PortOut(OpenPortState.ModemControl, PortIn(OpenPortState.ModemControl) | Mcr::Rts);
}

namespace {
// The longest the UART can take to empty: a full FIFO and its shift
// register at 150 bit/s is 1.1 seconds. One that never empties (its clock
// stopped) is given up on.
constexpr int kTransmitterDrainLimitMs = 2000;

// Lets what the UART still holds go out before the close switches its FIFO
// off (which empties it) or puts back a divisor that would send the rest at
// another speed; without this the last characters of the farewell are lost.
void WaitForTransmitterIdle() {
  for (int waited = 0; waited < kTransmitterDrainLimitMs; ++waited) {
    if (PortIn(OpenPortState.LineStatus) & Lsr::TransmitterIdle) return;
    DelayMs(1);
  }
}
}  // namespace

void ClosePort(UartRestore restore) {
  if (HandlerInstalled) WaitForTransmitterIdle();
  if (SerialSettings.DropDtrOnClose) SetDtr(0);
  ReleasePort(restore,
              SerialSettings.DropDtrOnClose ? DtrAfterRelease::Low : DtrAfterRelease::High);
}
