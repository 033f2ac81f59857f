/*
 * Keeps the claims in a list and, at each new claim, rebuilds the table of low ports that points
 * into it; ports above the table are searched for in the list.
 */
#include "platform/pc/bus.h"

namespace {
uint8_t EmptyRead(void*, uint16_t) { return 0xFF; }
void EmptyWrite(void*, uint16_t, uint8_t) {}
const PortDevice kEmptyBus{EmptyRead, EmptyWrite, nullptr};
}  // namespace

std::array<const PortDevice*, PortBus::kTabled> PortBus::EmptyTable() {
  std::array<const PortDevice*, kTabled> table;
  table.fill(&kEmptyBus);
  return table;
}

const PortBus::Claimed* PortBus::Search(uint16_t port) const {
  for (std::size_t i = claims_.size(); i-- > 0;)
    if (claims_[i].Holds(port)) return &claims_[i];
  return nullptr;
}

void PortBus::Claim(uint16_t first, uint16_t count, PortDevice device) {
  if (!device.Read) device.Read = EmptyRead;
  if (!device.Write) device.Write = EmptyWrite;
  claims_.push_back({first, count, device});
  // A later claim of a port wins.
  tabled_ = EmptyTable();
  // Runs from the oldest claim so that newer ones overwrite. The 32-bit counter keeps a range that
  // ends at FFFFh from wrapping round.
  for (const Claimed& claim : claims_)
    for (uint32_t port = claim.First; port < uint32_t{claim.First} + claim.Count && port < kTabled;
         ++port)
      tabled_[port] = &claim.Device;
}

void PortBus::StartTrace() {
  trace_.clear();
  tracing_ = true;
}
