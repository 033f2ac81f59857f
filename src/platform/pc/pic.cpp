#include "platform/pc/pic.h"

namespace {
using Controller = InterruptControllers::Controller;

// The request this controller would raise now: the highest-priority unmasked
// one that no request of equal or higher priority in service holds back.
int Offer(const Controller& c, uint8_t requests) {
  uint8_t pending = requests & static_cast<uint8_t>(~c.Mask);
  for (int i = 0; i < 8; ++i) {
    if (c.InService & (1 << i)) return -1;
    if (pending & (1 << i)) return i;
  }
  return -1;
}

void EndOfInterrupt(Controller& c, int level) {
  if (level < 0) {
    for (int i = 0; i < 8; ++i)
      if (c.InService & (1 << i)) {
        level = i;
        break;
      }
    if (level < 0) return;
  }
  c.InService &= static_cast<uint8_t>(~(1 << level));
}

void WriteCommand(Controller& c, uint8_t value) {
  if (value & 0x10) {  // ICW1
    c.Mask = c.InService = c.Requests = 0;
    c.Levels = 0;  // an input must rise again to be seen
    c.ReadInService = false;
    c.Single = (value & 0x02) != 0;
    c.WantsIcw4 = (value & 0x01) != 0;
    c.InitStep = 1;
    return;
  }
  if (value & 0x08) {  // OCW3: register select for reads of this port
    if (value & 0x02) c.ReadInService = (value & 0x01) != 0;
    return;
  }
  switch (value >> 5) {  // OCW2
    case 1:
    case 5:
      EndOfInterrupt(c, -1);
      break;
    case 3:
    case 7:
      EndOfInterrupt(c, value & 7);
      break;
    default:
      break;  // priority rotation is not modelled
  }
}

void WriteData(Controller& c, uint8_t value) {
  switch (c.InitStep) {
    case 1:
      c.Base = value & 0xF8;
      c.InitStep = c.Single ? (c.WantsIcw4 ? 3 : 0) : 2;
      return;
    case 2:
      c.InitStep = c.WantsIcw4 ? 3 : 0;
      return;
    case 3:
      c.InitStep = 0;
      return;
    default:
      c.Mask = value;
  }
}
}  // namespace

InterruptControllers::InterruptControllers() {
  master_.Base = MasterVectorBase;
  slave_.Base = SlaveVectorBase;
  master_.Mask = BiosMasterMask;
  slave_.Mask = BiosSlaveMask;
}

uint8_t InterruptControllers::MasterRequests() const {
  // The slave's INT output drives the master's IRQ 2 input.
  bool slave_int = Offer(slave_, slave_.Requests) >= 0;
  return static_cast<uint8_t>(master_.Requests | (slave_int ? 1 << CascadeIrq : 0));
}

void InterruptControllers::SetLine(int irq, bool level) {
  // On an AT the bus's IRQ 2 pin is wired to the slave's IRQ 9.
  if (irq == CascadeIrq) irq = 9;
  Controller& c = irq < 8 ? master_ : slave_;
  uint8_t bit = static_cast<uint8_t>(1 << (irq & 7));
  if (level && !(c.Levels & bit)) c.Requests |= bit;
  if (!level) c.Requests &= static_cast<uint8_t>(~bit);
  c.Levels = static_cast<uint8_t>(level ? c.Levels | bit : c.Levels & ~bit);
  UpdateInt();
}

void InterruptControllers::UpdateInt() {
  if (Offer(master_, MasterRequests()) >= 0) int_ = true;
}

int InterruptControllers::Acknowledge() {
  // Asked at every safe point; nearly always nothing is requested.
  if (master_.Requests == 0 && slave_.Requests == 0 && !int_) return -1;
  int m = Offer(master_, MasterRequests());
  if (m < 0) {
    if (!int_) return -1;
    // Spurious: the lowest priority's vector, and nothing in service. (A
    // slave request that went away takes the master's IRQ 2 with it, so it
    // ends here too.)
    int_ = false;
    return master_.Base + 7;
  }
  int_ = false;
  master_.InService |= static_cast<uint8_t>(1 << m);
  if (m == CascadeIrq) {
    int s = Offer(slave_, slave_.Requests);
    slave_.InService |= static_cast<uint8_t>(1 << s);
    slave_.Requests &= static_cast<uint8_t>(~(1 << s));
    UpdateInt();
    return slave_.Base + s;
  }
  master_.Requests &= static_cast<uint8_t>(~(1 << m));
  UpdateInt();
  return master_.Base + m;
}

uint8_t InterruptControllers::Read(uint16_t port) const {
  const Controller& c = port >= SlaveCommandPort ? slave_ : master_;
  if (port & 1) return c.Mask;
  uint8_t requests = &c == &master_ ? MasterRequests() : c.Requests;
  return c.ReadInService ? c.InService : requests;
}

void InterruptControllers::Write(uint16_t port, uint8_t value) {
  Controller& c = port >= SlaveCommandPort ? slave_ : master_;
  if (port & 1)
    WriteData(c, value);
  else
    WriteCommand(c, value);
  // A master starting its initialisation drops INT.
  if (&c == &master_ && c.InitStep == 1) int_ = false;
  UpdateInt();
}

uint8_t InterruptControllers::Mask(int controller) const {
  return controller == 0 ? master_.Mask : slave_.Mask;
}
uint8_t InterruptControllers::InService(int controller) const {
  return controller == 0 ? master_.InService : slave_.InService;
}
uint8_t InterruptControllers::Requests(int controller) const {
  return controller == 0 ? MasterRequests() : slave_.Requests;
}
