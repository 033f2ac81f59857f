#include "serial/transmit.h"

#include <array>

#include "platform/console/console.h"
#include "platform/pc/ports.h"
#include "platform/runtime/events.h"
#include "serial/driver.h"
#include "serial/rings.h"
#include "serial/serial.h"

namespace {
constexpr int16_t kFirstCtsPolls = 250;  // about 5 s
constexpr int16_t kStallCtsPolls = 50;   // about 1 s
constexpr int16_t kStepCtsPolls = 5;     // about 100 ms
constexpr unsigned kCtsPollMs = 20;

void WaitForTransmitEmpty() {
  while (!(PortIn(OpenPortState.LineStatus) & Lsr::TransmitEmpty)) {
  }
}
}  // namespace

void SendString(const PString& text) {
  if (text.empty()) return;
  std::array<uint8_t, 256> block;
  for (std::size_t i = 0; i < text.size(); ++i) block[i] = text[i];
  SendBlock(block.data(), static_cast<int16_t>(text.size()));
}

void SendChar(uint8_t c) { SendBlock(&c, 1); }

void SendBlock(const uint8_t* block, int16_t count) {
  if (!SerialSettings.BufferedTransmit) {
    SendDirect(block, count);
    return;
  }
  // The handler makes room; here it can only run at a safe point, and a
  // run of them with nothing else to do is the door idling.
  while (BufferMask - TransmitRing.Count < count) {
    SafePoint();
    NoteIdleProbe();
  }
  QueueTransmit(block, static_cast<uint16_t>(count));
}

void QueueTransmit(const uint8_t* block, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    TransmitRing.Buffer[TransmitRing.Head] = block[i];
    TransmitRing.Head = (TransmitRing.Head + 1) & BufferMask;
    ++TransmitRing.Count;
  }
  InterruptsHeldOff held;
  PortOut(OpenPortState.InterruptEnable,
          PortIn(OpenPortState.InterruptEnable) | Ier::TransmitEmpty);
}

void SendDirect(const uint8_t* block, int16_t count) {
  for (int16_t i = 0; i < count; ++i) {
    if (SerialSettings.CtsRtsFlow && !(PortIn(OpenPortState.ModemStatus) & Msr::Cts)) {
      if (!WaitForCts(kFirstCtsPolls)) HandleCtsStall();
    }
    // Sent after a stall even if CTS never came back.
    WaitForTransmitEmpty();
    PortOut(OpenPortState.Data, block[i]);
  }
}

bool WaitForCts(int16_t polls) {
  bool found = false;
  for (int16_t n = 0; n < polls && !found; ++n) {
    if (PortIn(OpenPortState.ModemStatus) & Msr::Cts) found = true;
    DelayMs(kCtsPollMs);
  }
  return found;
}

void HandleCtsStall() {
  if (!SerialSettings.CtsRtsFlow) return;
  SerialSettings.CtsRtsFlow = WaitForCts(kStallCtsPolls);
  if (SerialSettings.CtsRtsFlow) return;
  // Flow control is off; wait on for CTS, a local key or the caller.
  do {
    SerialSettings.CtsRtsFlow = WaitForCts(kStepCtsPolls);
  } while (!SerialSettings.CtsRtsFlow && !KeyWaiting() && !SerialCharReady());
  while (KeyWaiting()) ReadKey();
}
