#include "platform/pc/pic.h"

namespace {
struct Controller {
  uint8_t Requests = 0;   // IRR
  uint8_t InService = 0;  // ISR
  uint8_t Mask = 0;       // IMR
  uint8_t Base = 0;
  uint8_t Levels = 0;  // the input pins, for edge detection
  int InitStep = 0;    // 0 running; 1, 2, 3 awaiting ICW2, ICW3, ICW4
  bool Single = false;
  bool WantsIcw4 = false;
  bool ReadInService = false;
};
Controller g_master, g_slave;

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

uint8_t MasterRequests() {
  // The slave's INT output drives the master's IRQ 2 input.
  bool slave_int = Offer(g_slave, g_slave.Requests) >= 0;
  return static_cast<uint8_t>(g_master.Requests | (slave_int ? 1 << CascadeIrq : 0));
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

void PicSetLine(int irq, bool level) {
  // On an AT the bus's IRQ 2 pin is wired to the slave's IRQ 9.
  if (irq == CascadeIrq) irq = 9;
  Controller& c = irq < 8 ? g_master : g_slave;
  uint8_t bit = static_cast<uint8_t>(1 << (irq & 7));
  if (level && !(c.Levels & bit)) c.Requests |= bit;
  if (!level) c.Requests &= static_cast<uint8_t>(~bit);
  c.Levels = static_cast<uint8_t>(level ? c.Levels | bit : c.Levels & ~bit);
}

int PicAcknowledge() {
  int m = Offer(g_master, MasterRequests());
  if (m < 0) return -1;
  g_master.InService |= static_cast<uint8_t>(1 << m);
  if (m == CascadeIrq) {
    int s = Offer(g_slave, g_slave.Requests);
    g_slave.InService |= static_cast<uint8_t>(1 << s);
    g_slave.Requests &= static_cast<uint8_t>(~(1 << s));
    return g_slave.Base + s;
  }
  g_master.Requests &= static_cast<uint8_t>(~(1 << m));
  return g_master.Base + m;
}

uint8_t PicRead(uint16_t port) {
  Controller& c = port >= SlaveCommandPort ? g_slave : g_master;
  if (port & 1) return c.Mask;
  uint8_t requests = &c == &g_master ? MasterRequests() : c.Requests;
  return c.ReadInService ? c.InService : requests;
}

void PicWrite(uint16_t port, uint8_t value) {
  Controller& c = port >= SlaveCommandPort ? g_slave : g_master;
  if (port & 1)
    WriteData(c, value);
  else
    WriteCommand(c, value);
}

uint8_t PicMask(int controller) { return controller == 0 ? g_master.Mask : g_slave.Mask; }
uint8_t PicInService(int controller) {
  return controller == 0 ? g_master.InService : g_slave.InService;
}
uint8_t PicRequests(int controller) {
  return controller == 0 ? MasterRequests() : g_slave.Requests;
}

void ResetPic() {
  g_master = Controller{};
  g_slave = Controller{};
  g_master.Base = MasterVectorBase;
  g_slave.Base = SlaveVectorBase;
  g_master.Mask = BiosMasterMask;
  g_slave.Mask = BiosSlaveMask;
}
