#include "platform/pc/bus.h"

const PortBus::Claimed* PortBus::Find(uint16_t port) const {
  // Where no two claims share a port, the claim that answered last answers
  // again without a search while it holds the port.
  if (disjoint_ && last_found_ < claims_.size() && claims_[last_found_].Holds(port))
    return &claims_[last_found_];
  for (std::size_t i = claims_.size(); i-- > 0;)
    if (claims_[i].Holds(port)) {
      last_found_ = i;
      return &claims_[i];
    }
  return nullptr;
}

void PortBus::Claim(uint16_t first, uint16_t count, PortDevice device) {
  for (const Claimed& c : claims_)
    if (first < c.First + c.Count && c.First < first + count) disjoint_ = false;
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
