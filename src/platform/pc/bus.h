// The ISA port bus: devices claim port ranges; reads and writes go to
// whoever claimed the port. An unclaimed port reads FFh, as an empty bus
// does, and ignores writes. It also keeps the port-access trace that
// register-trace tests compare.
#pragma once

#include <cstdint>
#include <vector>

struct PortDevice {
  uint8_t (*Read)(void* context, uint16_t port) = nullptr;
  void (*Write)(void* context, uint16_t port, uint8_t value) = nullptr;
  void* Context = nullptr;
};

enum class PortDirection { In, Out };
struct PortAccess {
  PortDirection Direction;
  uint16_t Port;
  uint8_t Value;
  bool InHandler;  // made by an interrupt handler
  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

class PortBus {
 public:
  // Claims ports first .. first + count - 1; a later claim of a port wins.
  void Claim(uint16_t first, uint16_t count, PortDevice device);
  // Bus cycles, with no safe point and no trace.
  uint8_t Read(uint16_t port) const;
  void Write(uint16_t port, uint8_t value) const;

  void StartTrace();  // clears the trace and records from now on
  void StopTrace() { tracing_ = false; }
  const std::vector<PortAccess>& Trace() const { return trace_; }
  void Record(const PortAccess& access) {
    if (tracing_) trace_.push_back(access);
  }

 private:
  struct Claimed {
    uint16_t First;
    uint16_t Count;
    PortDevice Device;
    bool Holds(uint16_t port) const { return port >= First && port - First < Count; }
  };
  const Claimed* Find(uint16_t port) const;

  std::vector<Claimed> claims_;
  bool disjoint_ = true;  // no port claimed twice
  // The claim that answered last: a driver keeps to the ports of one device.
  mutable std::size_t last_found_ = 0;
  bool tracing_ = false;
  std::vector<PortAccess> trace_;
};
