// The ISA port bus: devices claim port ranges; PortIn and PortOut (ports.h)
// go to whoever claimed the port. An unclaimed port reads FFh, as an empty
// bus does, and ignores writes.
#pragma once

#include <cstdint>
#include <vector>

struct PortDevice {
  uint8_t (*Read)(void* context, uint16_t port) = nullptr;
  void (*Write)(void* context, uint16_t port, uint8_t value) = nullptr;
  void* Context = nullptr;
};

// Claims ports first .. first + count - 1; a later claim of a port wins.
void ClaimPorts(uint16_t first, uint16_t count, PortDevice device);
// Bus cycles without a safe point, for the board's own wiring.
uint8_t BusRead(uint16_t port);
void BusWrite(uint16_t port, uint8_t value);

// --- The port-access trace, for register-trace tests ---
enum class PortDirection { In, Out };
struct PortAccess {
  PortDirection Direction;
  uint16_t Port;
  uint8_t Value;
  bool InHandler;  // made by an interrupt handler
  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};
void StartPortTrace();  // clears the trace and records from now on
void StopPortTrace();
const std::vector<PortAccess>& PortTrace();
void RecordPortAccess(PortDirection direction, uint16_t port, uint8_t value);

// No devices, trace off and empty.
void ResetPortBus();
