#include "platform/pc/bus.h"

const PortBus::Claimed* PortBus::Search(uint16_t port) const {
  for (std::size_t i = claims_.size(); i-- > 0;)
    if (claims_[i].Holds(port)) return &claims_[i];
  return nullptr;
}

void PortBus::Claim(uint16_t first, uint16_t count, PortDevice device) {
  claims_.push_back({first, count, device});
  // A later claim of a port wins.
  for (uint32_t port = first; port < uint32_t{first} + count && port < kTabled; ++port)
    owner_[port] = static_cast<uint16_t>(claims_.size());
}

void PortBus::StartTrace() {
  trace_.clear();
  tracing_ = true;
}
