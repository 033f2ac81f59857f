#include "platform/pc/board.h"

Board::Board(const std::array<UartKind, ComPortCount>& uarts) {
  bus_.Claim(MasterCommandPort, 2, {PicRead, PicWrite, this});
  bus_.Claim(SlaveCommandPort, 2, {PicRead, PicWrite, this});
  for (int i = 0; i < ComPortCount; ++i) {
    ComSlot& slot = com_[i];
    slot.Owner = this;
    slot.Chip = Uart(uarts[i]);
    slot.Base = ComBase[i];
    slot.Irq = ComIrq[i];
    bus_.Claim(slot.Base, UartReg::Count, {UartRead, UartWrite, &slot});
  }
  for (ComSlot& slot : com_) Rewire(slot);
}

void Board::Rewire(ComSlot& slot) {
  // On a PC, OUT2 enables the buffer that puts INTR on the bus.
  slot.Driving = slot.Chip.InterruptOutput() && slot.Chip.Out2Output();
  bool level = false;
  for (const ComSlot& other : com_)
    if (other.Irq == slot.Irq && other.Driving) level = true;
  // A pin changes only when its drivers change.
  if (level != irq_driven_[slot.Irq]) {
    irq_driven_[slot.Irq] = level;
    pics_.SetLine(slot.Irq, level);
  }
  if (slot.Attached) {
    slot.Attached->SetOutputs(slot.Chip.DtrOutput(), slot.Chip.RtsOutput());
    slot.Attached->SetLineFormat(slot.Chip.Divisor(), slot.Chip.LineControl());
  }
}

uint8_t Board::UartRead(void* context, uint16_t port) {
  ComSlot& slot = *static_cast<ComSlot*>(context);
  uint8_t value = slot.Chip.Read(static_cast<uint8_t>(port - slot.Base));
  slot.Owner->Rewire(slot);
  return value;
}

void Board::UartWrite(void* context, uint16_t port, uint8_t value) {
  ComSlot& slot = *static_cast<ComSlot*>(context);
  slot.Chip.Write(static_cast<uint8_t>(port - slot.Base), value);
  slot.Owner->Rewire(slot);
}

uint8_t Board::PicRead(void* context, uint16_t port) {
  return static_cast<Board*>(context)->pics_.Read(port);
}

void Board::PicWrite(void* context, uint16_t port, uint8_t value) {
  static_cast<Board*>(context)->pics_.Write(port, value);
}

void Board::Pump(ComSlot& slot) {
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

void Board::AttachLine(int com, Line* line) {
  ComSlot& slot = com_[com - 1];
  slot.Attached = line;
  if (!line) slot.Chip.SetModemInputs({});
  Pump(slot);
}

void Board::PumpLines() {
  for (ComSlot& slot : com_) Pump(slot);
}

void Board::SafePoint() {
  PumpLines();
  cpu_.TakePendingInterrupts(pics_);
}
