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
#include "platform/uart/uart.h"

class Board {
 public:
  // Power-on, with these UARTs on COM1-COM4 and no line attached. The board
  // claims its ports on its own bus, so it stays where it was built.
  explicit Board(const std::array<UartKind, ComPortCount>& uarts);
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  Cpu& Processor() { return cpu_; }
  PortBus& Bus() { return bus_; }
  InterruptControllers& Pics() { return pics_; }
  // `com` is 1-4.
  Uart& ComUart(int com) { return com_[com - 1].Chip; }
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
  void SafePoint();

 private:
  struct ComSlot {
    Board* Owner = nullptr;
    Uart Chip;
    Line* Attached = nullptr;
    std::optional<Pacing> Paced;  // as the attachment asked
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
  static void SendToLine(void* context, uint8_t byte);
  void Rewire(ComSlot& slot);
  // `now` is the clock's reading for this round, -1 until one is needed.
  void Pump(ComSlot& slot, bool virtual_time, int64_t& now);
  bool Quiet(ComSlot& slot, bool virtual_time);
  uint64_t polls_seen_ = 0;

  Cpu cpu_;
  PortBus bus_;
  InterruptControllers pics_;
  std::array<ComSlot, ComPortCount> com_;
  std::array<bool, 16> irq_driven_{};  // the level the board puts on each IRQ line
};
