// The ISA port bus: devices claim port ranges; reads and writes go to
// whoever claimed the port. An unclaimed port reads FFh, as an empty bus
// does, and ignores writes. It also keeps the port-access trace that
// register-trace tests compare.
#pragma once

#include <array>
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
  PortBus() = default;
  // The table points into the claims.
  PortBus(const PortBus&) = delete;
  PortBus& operator=(const PortBus&) = delete;

  // Claims ports first .. first + count - 1; a later claim of a port wins.
  void Claim(uint16_t first, uint16_t count, PortDevice device);
  // Bus cycles, with no safe point and no trace.
  uint8_t Read(uint16_t port) const {
    if (port < kTabled) [[likely]] {
      const PortDevice& d = *tabled_[port];
      return d.Read(d.Context, port);
    }
    const Claimed* c = Search(port);
    return c && c->Device.Read ? c->Device.Read(c->Device.Context, port) : 0xFF;
  }
  void Write(uint16_t port, uint8_t value) const {
    if (port < kTabled) [[likely]] {
      const PortDevice& d = *tabled_[port];
      d.Write(d.Context, port, value);
      return;
    }
    const Claimed* c = Search(port);
    if (c && c->Device.Write) c->Device.Write(c->Device.Context, port, value);
  }

  // The ports a PC's devices sit at are found in a table, the rest by a
  // search from the latest claim.
  static constexpr uint16_t kTabled = 0x400;
  // The device of a port below kTabled: the empty bus's where none was
  // claimed.
  const PortDevice& Tabled(uint16_t port) const { return *tabled_[port]; }

  void StartTrace();  // clears the trace and records from now on
  void StopTrace() { tracing_ = false; }
  bool Tracing() const { return tracing_; }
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
  const Claimed* Search(uint16_t port) const;

  std::vector<Claimed> claims_;
  // For each tabled port, the device that answers it, the empty bus where
  // none was claimed; a claim's device reads FFh and ignores writes where
  // it was given no function. Made again at each claim, which may move the
  // claims.
  std::array<const PortDevice*, kTabled> tabled_ = EmptyTable();
  static std::array<const PortDevice*, kTabled> EmptyTable();
  bool tracing_ = false;
  std::vector<PortAccess> trace_;
};
