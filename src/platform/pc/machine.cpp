#include "platform/pc/machine.h"

#include <memory>
#include <utility>

#include "platform/config/config.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/ports.h"
#include "platform/runtime/events.h"

namespace {
std::unique_ptr<Board> g_board;

void MachineSafePoint() { g_board->SafePoint(); }

// What the BIOS points an IRQ's vector at: acknowledge and return. IRQ 7 is
// where the master 8259 sends a request that went away before the CPU took
// it; with nothing in service there is nothing to end. The BIOS's own look
// at the in-service register is no bus cycle of the program's.
template <int Irq>
void BiosIrqHandler() {
  if (Irq == 7 && !(g_board->Pics().InService(0) & 0x80)) return;
  if (Irq >= 8) PortOut(SlaveCommandPort, NonSpecificEoi);
  PortOut(MasterCommandPort, NonSpecificEoi);
}

template <int... Irq>
void InstallBiosHandlers(Cpu& cpu, std::integer_sequence<int, Irq...>) {
  (cpu.SetVector(IrqVector(Irq), &BiosIrqHandler<Irq>), ...);
}

void Build() {
  std::array<UartKind, ComPortCount> uarts;
  for (int i = 0; i < ComPortCount; ++i) uarts[i] = Config().ComPorts[i].Uart;
  g_board = std::make_unique<Board>(uarts);
  InstallBiosHandlers(g_board->Processor(), std::make_integer_sequence<int, 16>{});
}
}  // namespace

Board& Machine() {
  if (!g_board) Build();
  // The hooks go with a reset of the events; the machine's comes back.
  AddSafePointHook(MachineSafePoint);
  return *g_board;
}

void ResetBoard() {
  Build();
  AddSafePointHook(MachineSafePoint);
}

void AttachLine(int com, Line* line) { Machine().AttachLine(com, line); }
Uart& ComUart(int com) { return Machine().ComUart(com); }
void PumpLines() { Machine().PumpLines(); }

void StartPortTrace() { Machine().Bus().StartTrace(); }
void StopPortTrace() { Machine().Bus().StopTrace(); }
const std::vector<PortAccess>& PortTrace() { return Machine().Bus().Trace(); }

// The safe point comes before the bus cycle, so an access sees the line as
// pumped and any interrupt that was due has run, as if it came just before
// this instruction.
uint8_t PortIn(uint16_t port) {
  Board& board = Machine();
  SafePoint();
  uint8_t value = board.Bus().Read(port);
  board.Bus().Record({PortDirection::In, port, value, board.Processor().InHandler()});
  return value;
}

void PortOut(uint16_t port, uint8_t value) {
  Board& board = Machine();
  SafePoint();
  board.Bus().Record({PortDirection::Out, port, value, board.Processor().InHandler()});
  board.Bus().Write(port, value);
}

InterruptHandler GetInterruptVector(uint8_t number) { return Machine().Processor().Vector(number); }
void SetInterruptVector(uint8_t number, InterruptHandler handler) {
  Machine().Processor().SetVector(number, handler);
}
void DisableInterrupts() { Machine().Processor().DisableInterrupts(); }
void EnableInterrupts() {
  Machine().Processor().EnableInterrupts();
  SafePoint();
}
bool InterruptsEnabled() { return Machine().Processor().InterruptsEnabled(); }
bool InInterruptHandler() { return Machine().Processor().InHandler(); }
