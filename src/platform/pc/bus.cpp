#include "platform/pc/bus.h"

const PortBus::Claimed* PortBus::Find(uint16_t port) const {
  for (auto it = claims_.rbegin(); it != claims_.rend(); ++it)
    if (port >= it->First && port - it->First < it->Count) return &*it;
  return nullptr;
}

void PortBus::Claim(uint16_t first, uint16_t count, PortDevice device) {
  claims_.push_back({first, count, device});
}

uint8_t PortBus::Read(uint16_t port) const {
  const Claimed* c = Find(port);
  return c && c->Device.Read ? c->Device.Read(c->Device.Context, port) : 0xFF;
}

void PortBus::Write(uint16_t port, uint8_t value) const {
  const Claimed* c = Find(port);
  if (c && c->Device.Write) c->Device.Write(c->Device.Context, port, value);
}

void PortBus::StartTrace() {
  trace_.clear();
  tracing_ = true;
}
