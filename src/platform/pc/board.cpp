#include "platform/pc/board.h"

#include <array>
#include <utility>

#include "platform/config/config.h"
#include "platform/pc/bus.h"
#include "platform/pc/cpu.h"
#include "platform/pc/pic.h"
#include "platform/pc/ports.h"
#include "platform/runtime/events.h"

namespace {
struct ComSlot {
  Uart Chip;
  Line* Attached = nullptr;
  uint16_t Base = 0;
  int Irq = 0;
  bool Driving = false;  // INTR passed onto the IRQ line through OUT2
};
std::array<ComSlot, ComPortCount> g_com;
bool g_built = false;
std::array<bool, 16> g_irq_driven{};  // the level the board puts on each IRQ line

UartChip ChipFor(UartModel model) {
  switch (model) {
    case UartModel::Uart8250:
      return UartChip::Uart8250;
    case UartModel::Uart16450:
      return UartChip::Uart16450;
    case UartModel::Uart16550:
      return UartChip::Uart16550;
    case UartModel::Uart16550A:
      break;
  }
  return UartChip::Uart16550A;
}

void Rewire(ComSlot& slot) {
  // On a PC, OUT2 enables the buffer that puts INTR on the bus.
  slot.Driving = slot.Chip.InterruptOutput() && slot.Chip.Out2Output();
  bool level = false;
  for (const ComSlot& other : g_com)
    if (other.Irq == slot.Irq && other.Driving) level = true;
  // A pin changes only when its drivers change.
  if (level != g_irq_driven[slot.Irq]) {
    g_irq_driven[slot.Irq] = level;
    PicSetLine(slot.Irq, level);
  }
  if (slot.Attached) {
    slot.Attached->SetOutputs(slot.Chip.DtrOutput(), slot.Chip.RtsOutput());
    slot.Attached->SetLineFormat(slot.Chip.Divisor(), slot.Chip.LineControl());
  }
}

uint8_t UartRead(void* context, uint16_t port) {
  ComSlot& slot = *static_cast<ComSlot*>(context);
  uint8_t value = slot.Chip.Read(static_cast<uint8_t>(port - slot.Base));
  Rewire(slot);
  return value;
}

void UartWrite(void* context, uint16_t port, uint8_t value) {
  ComSlot& slot = *static_cast<ComSlot*>(context);
  slot.Chip.Write(static_cast<uint8_t>(port - slot.Base), value);
  Rewire(slot);
}

uint8_t PicPortRead(void*, uint16_t port) { return PicRead(port); }
void PicPortWrite(void*, uint16_t port, uint8_t value) { PicWrite(port, value); }

void Pump(ComSlot& slot) {
  uint8_t byte;
  if (Line* line = slot.Attached) {
    LineSignals s = line->Signals();
    slot.Chip.SetModemInputs({s.Carrier, s.ClearToSend, s.DataSetReady, s.Ring});
    bool received = false;
    while (slot.Chip.ReceiveRoom() && line->Receive(byte)) {
      slot.Chip.ReceiveByte(byte);
      received = true;
    }
    if (!received) slot.Chip.ReceiveIdle();
  } else {
    slot.Chip.ReceiveIdle();
  }
  // With nothing attached, what the port sends goes nowhere.
  while (slot.Chip.TransmitPending())
    if (slot.Chip.ShiftOut(byte) && slot.Attached) slot.Attached->Send(byte);
  Rewire(slot);
}

void BoardSafePoint() {
  PumpLines();
  TakePendingInterrupts();
}

// What the BIOS points an IRQ's vector at: acknowledge and return.
template <int Irq>
void BiosIrqHandler() {
  if (Irq >= 8) PortOut(SlaveCommandPort, NonSpecificEoi);
  PortOut(MasterCommandPort, NonSpecificEoi);
}

template <int... Irq>
void InstallBiosHandlers(std::integer_sequence<int, Irq...>) {
  ((SetInterruptVector(
       static_cast<uint8_t>(Irq < 8 ? MasterVectorBase + Irq : SlaveVectorBase + Irq - 8),
       &BiosIrqHandler<Irq>)),
   ...);
}

void Build() {
  g_built = true;
  g_irq_driven.fill(false);
  ResetPortBus();
  ResetPic();
  ResetCpu();
  InstallBiosHandlers(std::make_integer_sequence<int, 16>{});
  ClaimPorts(MasterCommandPort, 2, {PicPortRead, PicPortWrite, nullptr});
  ClaimPorts(SlaveCommandPort, 2, {PicPortRead, PicPortWrite, nullptr});
  for (int i = 0; i < ComPortCount; ++i) {
    ComSlot& slot = g_com[i];
    slot.Chip = Uart(ChipFor(Config().ComPorts[i].Uart));
    slot.Attached = nullptr;
    slot.Base = ComBase[i];
    slot.Irq = ComIrq[i];
    slot.Driving = false;
    ClaimPorts(slot.Base, UartReg::Count, {UartRead, UartWrite, &slot});
  }
  for (ComSlot& slot : g_com) Rewire(slot);
}
}  // namespace

void ResetBoard() {
  Build();
  AddSafePointHook(BoardSafePoint);
}

void EnsureBoard() {
  if (!g_built) Build();
  AddSafePointHook(BoardSafePoint);
}

void AttachLine(int com, Line* line) {
  EnsureBoard();
  ComSlot& slot = g_com[com - 1];
  slot.Attached = line;
  if (!line) slot.Chip.SetModemInputs({});
  Pump(slot);
}

Line* AttachedLine(int com) {
  EnsureBoard();
  return g_com[com - 1].Attached;
}

Uart& ComUart(int com) {
  EnsureBoard();
  return g_com[com - 1].Chip;
}

void PumpLines() {
  EnsureBoard();
  for (ComSlot& slot : g_com) Pump(slot);
}
