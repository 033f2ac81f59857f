#include "platform/pc/machine.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "platform/config/config.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/ports.h"
#include "platform/runtime/events.h"

namespace {
std::unique_ptr<Board> g_board;
// The value each port gave the main line's last read of it. Each port a
// PC's devices sit at (below 400h) has its place, 100h + the value once read;
// the few others a program reads share a list, the oldest forgotten first.
constexpr uint16_t kPlacedPorts = 0x400;
static_assert(kPlacedPorts == PortBus::kTabled, "a plain UART's port has its place");
std::array<uint16_t, kPlacedPorts> g_placed_reads{};
struct LastRead {
  uint16_t Port;
  uint8_t Value;
};
constexpr std::size_t kPortsRemembered = 32;
std::vector<LastRead> g_last_read;
std::size_t g_next_forgotten = 0;

void MachineSafePoint() { g_board->SafePoint(); }
int64_t MachineDeadline() { return g_board->NextDeadline(); }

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
  g_placed_reads.fill(0);
  g_last_read.clear();
  g_next_forgotten = 0;
}

// The hooks go with a reset of the events; the machine's come back.
uint64_t g_hooked_at_reset = 0;
void Hook() {
  AddSafePointHook(MachineSafePoint);
  AddDeadlineSource(MachineDeadline);
  g_hooked_at_reset = EventsResetCount();
}

// A read that gives what the last one of that port gave found nothing new.
[[gnu::noinline]] void NoteUnplacedRead(uint16_t port, uint8_t value) {
  auto found = std::find_if(g_last_read.begin(), g_last_read.end(),
                            [port](const LastRead& last) { return last.Port == port; });
  if (found == g_last_read.end()) {
    if (g_last_read.size() < kPortsRemembered) {
      g_last_read.push_back({port, value});
    } else {
      g_last_read[g_next_forgotten] = {port, value};
      g_next_forgotten = (g_next_forgotten + 1) % kPortsRemembered;
    }
    return;
  }
  if (found->Value == value) NoteIdleProbe();
  found->Value = value;
}

inline void NoteRead(uint16_t port, uint8_t value) {
  if (port >= kPlacedPorts) [[unlikely]] {
    NoteUnplacedRead(port, value);
    return;
  }
  uint16_t read = static_cast<uint16_t>(0x100 | value);
  if (g_placed_reads[port] == read) NoteIdleProbe();
  g_placed_reads[port] = read;
}

// NoteRead of a placed port where it needs no call; false, with nothing
// noted, where the read ends a run of idle probes.
inline bool NoteReadAtOnce(uint16_t port, uint8_t value) {
  uint16_t read = static_cast<uint16_t>(0x100 | value);
  if (g_placed_reads[port] == read && !NoteIdleProbeAtOnce()) return false;
  g_placed_reads[port] = read;
  return true;
}

[[gnu::noinline]] void BuildOrHook() {
  if (!g_board) {
    Build();
    Hook();
  }
  if (g_hooked_at_reset != EventsResetCount()) Hook();
}

// Every port access comes here first.
inline Board& Ready() {
  if (!g_board || g_hooked_at_reset != EventsResetCount()) [[unlikely]]
    BuildOrHook();
  return *g_board;
}

// A port access's safe point: SafePoint() as it is when the board's is the
// only hook, with the board's first half here, so that one that passes at
// once costs no call.
inline void PortSafePoint(Board& board) {
  SafePointGate& gate = g_safe_point_gate;
  if (gate.Sole != MachineSafePoint || gate.Busy || g_safe_point_signal != 0) [[unlikely]] {
    SafePoint();
    return;
  }
  if (board.PassesAtOnce()) return;
  gate.Busy = true;
  board.LookAtEverything();
  gate.Busy = false;
}

// Whether the access's safe point passes at once. While a grant to pass
// lasts the board is built and hooked (a reset of the events or a new board
// ends the grant), so a pass costs a count and no call. Nor does a safe
// point run then: with the board's the only hook, a look makes the grant as
// its last step and a safe point that passes runs nothing.
inline bool MayPassAtOnce() {
  const SafePointGate& gate = g_safe_point_gate;
  return gate.Passing != 0 && gate.Sole == MachineSafePoint && g_safe_point_signal == 0;
}
inline void PassAtOnce() {
  --g_safe_point_gate.Passing;
  ++g_safe_point_gate.Passed;
}

// The board and the access's safe point.
inline Board& ReadyAndSafe() {
  if (MayPassAtOnce()) [[likely]] {
    PassAtOnce();
    return *g_board;
  }
  Board& board = Ready();
  PortSafePoint(board);
  return board;
}

// The safe point comes before the bus cycle, so an access sees the line as
// pumped and any interrupt that was due has run, as if it came just before
// this instruction.
[[gnu::noinline]] uint8_t PortInThroughBus(uint16_t port) {
  Board& board = ReadyAndSafe();
  uint8_t value = board.Bus().Read(port);
  bool in_handler = board.InHandler();
  board.Bus().Record({PortDirection::In, port, value, in_handler});
  if (!in_handler) NoteRead(port, value);
  return value;
}

[[gnu::noinline]] void PortOutThroughBus(uint16_t port, uint8_t value) {
  Board& board = ReadyAndSafe();
  bool in_handler = board.InHandler();
  board.Bus().Record({PortDirection::Out, port, value, in_handler});
  board.Bus().Write(port, value);
  if (!in_handler) NoteActivity();
}
}  // namespace

Board& Machine() { return Ready(); }

void ResetBoard() {
  Build();
  Hook();
}

void AttachLine(int com, Line* line, std::optional<Pacing> pacing) {
  Machine().AttachLine(com, line, pacing);
}
Line* AttachedLine(int com) { return Machine().AttachedLine(com); }
Uart& ComUart(int com) { return Machine().ComUart(com); }
void PumpLines() { Machine().PumpLines(); }

void StartPortTrace() {
  Machine().Bus().StartTrace();
  // What passes at once goes into no trace: no grant lasts while it runs.
  g_safe_point_gate.Passing = 0;
}
void StopPortTrace() { Machine().Bus().StopTrace(); }
const std::vector<PortAccess>& PortTrace() { return Machine().Bus().Trace(); }

// The driver's usual accesses, a poll of LSR or MSR that changes nothing
// and a character its UART sends at once, made where the safe point passes
// at once: what the bus would do, with no call but the line's.
uint8_t PortIn(uint16_t port) {
  if (MayPassAtOnce()) [[likely]] {
    uint8_t offset, value;
    Uart* uart = g_board->PlainUart(port, offset);
    if (uart && uart->ReadsQuietly(offset, value) && NoteReadAtOnce(port, value)) {
      PassAtOnce();
      return value;
    }
  }
  return PortInThroughBus(port);
}

void PortOut(uint16_t port, uint8_t value) {
  if (MayPassAtOnce()) [[likely]] {
    uint8_t offset;
    Uart* uart = g_board->PlainUart(port, offset);
    if (uart && uart->SendsQuietly(offset)) {
      PassAtOnce();
      NoteActivity();
      uart->SendAtOnce(value);
      return;
    }
  }
  PortOutThroughBus(port, value);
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
bool InInterruptHandler() { return Machine().InHandler(); }
