// The PC board: the CPU, the port bus, the two 8259s and COM1-COM4 (a UART
// model each), wired as on a PC. Each UART's INTR reaches its IRQ input only
// while its OUT2 is asserted; its line side goes to a Line (nothing attached
// until one is given). The board owns every part and hands them to whoever
// drives them; the parts know nothing of each other. The board tells each
// UART the time from the platform clock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/line/line.h"
#include "platform/pc/bus.h"
#include "platform/pc/cpu.h"
#include "platform/pc/io_map.h"
#include "platform/pc/pic.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"
#include "platform/uart/uart.h"

class Board {
 public:
  // Power-on, with these UARTs on COM1-COM4 and no line attached. The board
  // claims its ports on its own bus, so it stays where it was built.
  explicit Board(const std::array<UartKind, ComPortCount>& uarts);
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // What is handed out may be changed behind the board's back: the next
  // safe point looks at everything again.
  Cpu& Processor() {
    Unsettle();
    return cpu_;
  }
  PortBus& Bus() { return bus_; }
  InterruptControllers& Pics() {
    Unsettle();
    return pics_;
  }
  // `com` is 1-4.
  Uart& ComUart(int com) {
    Unsettle();
    return com_[com - 1].Chip;
  }
  // Whether the program is inside an interrupt handler.
  bool InHandler() const { return cpu_.InHandler(); }
  Line* AttachedLine(int com) { return com_[com - 1].Attached; }

  // nullptr detaches. The line must outlive its attachment. Without a
  // pacing the port keeps the line's time on the virtual clock and none on
  // the host's.
  void AttachLine(int com, Line* line, std::optional<Pacing> pacing = std::nullopt);
  Pacing PacingOf(int com) const { return com_[com - 1].Chip.CurrentPacing(); }
  // Runs every UART on to the present, moves bytes and modem lines between
  // it and its line, then rewires the IRQ inputs.
  void PumpLines();
  // When a UART next needs the board: -1 when none does.
  int64_t NextDeadline() const;
  // What a safe point does on the board: pump the lines, take interrupts.
  // After one that found nothing to pump and nothing to take, the next ones
  // up to the next pump of a quiet line pass at once while nothing has
  // moved: no descriptor polled, no port that leads nowhere touched, no
  // controller's input changed, nothing handed out.
  void SafePoint() {
    if (!PassesAtOnce()) LookAtEverything();
  }
  // The first half of a safe point: true when this one passes at once.
  // The count of those left is the safe point gate's (events.h), which
  // ends it when a descriptor is polled or the clock turns virtual.
  bool PassesAtOnce() {
    SafePointGate& gate = g_safe_point_gate;
    if (gate.Passing > 0 && !ClockIsVirtual() && DescriptorPollCount() == polls_seen_) {
      --gate.Passing;
      ++gate.Passed;
      return true;
    }
    return false;
  }
  // The second half, when it does not.
  [[gnu::noinline]] void LookAtEverything();

  // The UART that an access to `port` reaches with nothing for the board
  // to do around it unless the access moves INTR: an attached COM port's,
  // whose INTR is on its IRQ line as the board drives it; `offset` is then
  // the register's. nullptr for every other access, which goes through the
  // bus. For an access whose safe point passes at once, which none in a
  // handler or a trace does.
  Uart* PlainUart(uint16_t port, uint8_t& offset) {
    if (port >= PortBus::kTabled) return nullptr;
    const PortDevice& device = bus_.Tabled(port);
    if (device.Read != UartRead) return nullptr;
    ComSlot& slot = *static_cast<ComSlot*>(device.Context);
    if (!slot.Attached || (slot.Chip.InterruptOutput() && slot.Chip.Out2Output()) != slot.Driving)
      return nullptr;
    offset = static_cast<uint8_t>(port - slot.Base);
    return &slot.Chip;
  }

 private:
  struct ComSlot {
    Board* Owner = nullptr;
    Uart Chip;
    Line* Attached = nullptr;
    std::optional<Pacing> Paced;  // as the attachment asked
    bool KeepsTime = false;       // the attachment asked for a paced port
    bool VirtualTime = false;     // which clock the UART last heard
    uint16_t Base = 0;
    int Irq = 0;
    bool Driving = false;  // INTR passed onto the IRQ line through OUT2
    // The modem outputs and format the attached line was told last.
    bool Told = false;
    bool ToldDtr = false, ToldRts = false;
    uint16_t ToldDivisor = 0;
    uint8_t ToldLineControl = 0;
    // The last pump of an unpaced line brought a byte; safe points since a
    // pump of a quiet one.
    bool Stirred = true;
    unsigned QuietSafePoints = 0;
  };
  static uint8_t UartRead(void* context, uint16_t port);
  static void UartWrite(void* context, uint16_t port, uint8_t value);
  static uint8_t PicRead(void* context, uint16_t port);
  static void PicWrite(void* context, uint16_t port, uint8_t value);
  void Unsettle() { g_safe_point_gate.Passing = 0; }
  void Rewire(ComSlot& slot);
  // After an access that moves no output pin and no format (a read, a data
  // write): only INTR may have changed.
  void RewireInterrupt(ComSlot& slot) {
    if ((slot.Chip.InterruptOutput() && slot.Chip.Out2Output()) != slot.Driving) Rewire(slot);
  }
  // `now` is the clock's reading for this round, -1 until one is needed.
  void Pump(ComSlot& slot, bool virtual_time, int64_t& now);
  // An attached line unpaced on the host clock, which is pumped only now and
  // then while nothing comes in.
  static bool MayBeQuiet(const ComSlot& slot, bool virtual_time) {
    return slot.Attached && !virtual_time && !slot.KeepsTime;
  }
  // Whether this safe point leaves such a line alone.
  bool Quiet(ComSlot& slot, bool virtual_time);
  uint64_t polls_seen_ = 0;

  Cpu cpu_;
  PortBus bus_;
  InterruptControllers pics_;
  std::array<ComSlot, ComPortCount> com_;
  std::array<bool, 16> irq_driven_{};  // the level the board puts on each IRQ line
};
