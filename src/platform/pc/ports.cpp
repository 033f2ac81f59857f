#include "platform/pc/ports.h"

#include "platform/pc/board.h"
#include "platform/pc/bus.h"
#include "platform/runtime/events.h"

// The safe point comes before the bus cycle, so an access sees the line as
// pumped and any interrupt that was due has run, as if it came just before
// this instruction.
uint8_t PortIn(uint16_t port) {
  EnsureBoard();
  SafePoint();
  uint8_t value = BusRead(port);
  RecordPortAccess(PortDirection::In, port, value);
  return value;
}

void PortOut(uint16_t port, uint8_t value) {
  EnsureBoard();
  SafePoint();
  RecordPortAccess(PortDirection::Out, port, value);
  BusWrite(port, value);
}
