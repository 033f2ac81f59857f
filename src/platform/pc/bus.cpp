#include "platform/pc/bus.h"

#include "platform/pc/cpu.h"

namespace {
struct Claim {
  uint16_t First;
  uint16_t Count;
  PortDevice Device;
};
std::vector<Claim> g_claims;
bool g_tracing = false;
std::vector<PortAccess> g_trace;

const Claim* Find(uint16_t port) {
  for (auto it = g_claims.rbegin(); it != g_claims.rend(); ++it)
    if (port >= it->First && port - it->First < it->Count) return &*it;
  return nullptr;
}
}  // namespace

void ClaimPorts(uint16_t first, uint16_t count, PortDevice device) {
  g_claims.push_back({first, count, device});
}

uint8_t BusRead(uint16_t port) {
  const Claim* c = Find(port);
  return c && c->Device.Read ? c->Device.Read(c->Device.Context, port) : 0xFF;
}

void BusWrite(uint16_t port, uint8_t value) {
  const Claim* c = Find(port);
  if (c && c->Device.Write) c->Device.Write(c->Device.Context, port, value);
}

void StartPortTrace() {
  g_trace.clear();
  g_tracing = true;
}
void StopPortTrace() { g_tracing = false; }
const std::vector<PortAccess>& PortTrace() { return g_trace; }

void RecordPortAccess(PortDirection direction, uint16_t port, uint8_t value) {
  if (g_tracing) g_trace.push_back({direction, port, value, InInterruptHandler()});
}

void ResetPortBus() {
  g_claims.clear();
  g_tracing = false;
  g_trace.clear();
}
