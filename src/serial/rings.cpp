#include "serial/rings.h"

#include "platform/pc/ports.h"
#include "platform/runtime/events.h"
#include "serial/driver.h"
#include "serial/serial.h"

ReceiveRingRecord ReceiveRing;
TransmitRingRecord TransmitRing;
uint8_t LastModemStatus = 0;
bool RtsRaised = false;
void (*PreviousHandler)() = nullptr;

namespace {
void SetInterruptEnableBits(uint8_t bits) {
  PortOut(OpenPortState.InterruptEnable, PortIn(OpenPortState.InterruptEnable) | bits);
}
void ClearInterruptEnableBits(uint8_t bits) {
  PortOut(OpenPortState.InterruptEnable,
          PortIn(OpenPortState.InterruptEnable) & static_cast<uint8_t>(~bits));
}

// Sends from the transmit ring while it holds characters and CTS allows, at
// most `burst` of them; switches the transmit interrupt off when it stops
// for want of either.
void ServiceTransmit(int burst) {
  for (int i = 0; i < burst; ++i) {
    if (TransmitRing.Count == 0 || (SerialSettings.CtsRtsFlow && !(LastModemStatus & Msr::Cts))) {
      ClearInterruptEnableBits(Ier::TransmitEmpty);
      return;
    }
    PortOut(OpenPortState.Data, TransmitRing.Buffer[TransmitRing.Tail]);
    --TransmitRing.Count;
    TransmitRing.Tail = (TransmitRing.Tail + 1) & BufferMask;
  }
}

// Empties the UART into the receive ring; a full ring loses the character.
void ServiceReceive() {
  do {
    uint8_t c = PortIn(OpenPortState.Data);
    ReceiveRing.Buffer[ReceiveRing.Head] = c;
    uint16_t next = (ReceiveRing.Head + 1) & BufferMask;
    if (next == ReceiveRing.Tail) return;
    ReceiveRing.Head = next;
    ++ReceiveRing.Count;
    if (SerialSettings.CtsRtsFlow && ReceiveRing.Count >= RtsOffMark) {
      PortOut(OpenPortState.ModemControl,
              PortIn(OpenPortState.ModemControl) & static_cast<uint8_t>(~Mcr::Rts));
      RtsRaised = false;
    }
  } while (PortIn(OpenPortState.LineStatus) & Lsr::DataReady);
}

void ServiceUart(int transmit_burst) {
  uint8_t id = PortIn(OpenPortState.Identification);
  if (id & 0x01) {
    if (SerialSettings.ChainInterrupt && PreviousHandler) {
      // Not ours: the handler before us answers it and ends the interrupt.
      PreviousHandler();
      return;
    }
  } else {
    // Serve every pending source before the end-of-interrupt: the 8259 sees
    // only the next rising edge of the line.
    do {
      switch ((id >> 1) & 0x03) {
        case 0:
          LastModemStatus = PortIn(OpenPortState.ModemStatus);
          if (TransmitRing.Count != 0) SetInterruptEnableBits(Ier::TransmitEmpty);
          break;
        case 1:
          ServiceTransmit(transmit_burst);
          break;
        case 2:
          ServiceReceive();
          break;
        case 3:
          PortIn(OpenPortState.LineStatus);
          break;
      }
      id = PortIn(OpenPortState.Identification);
    } while (!(id & 0x01));
  }
  if (OpenPortState.Irq >= 8) PortOut(SlaveCommandPort, NonSpecificEoi);
  PortOut(MasterCommandPort, NonSpecificEoi);
}
}  // namespace

void UartInterrupt() { ServiceUart(1); }
void UartFifoInterrupt() { ServiceUart(FifoTransmitBurst); }

bool SerialCharReady() { return ReceiveRing.Head != ReceiveRing.Tail; }

uint8_t SerialReadChar() {
  // Callers test SerialCharReady first; an empty ring gives 0 and stays as it is.
  if (!SerialCharReady()) return 0;
  uint8_t c = ReceiveRing.Buffer[ReceiveRing.Tail];
  ReceiveRing.Tail = (ReceiveRing.Tail + 1) & BufferMask;
  --ReceiveRing.Count;
  // A character taken is work, as a key found on the keyboard is: a door
  // that reads and drops a paste is not idling, and must not wait for the
  // next second between two handfuls of it.
  NoteActivity();
  if (SerialSettings.CtsRtsFlow && !RtsRaised && ReceiveRing.Count <= RtsOnMark) {
    InterruptsHeldOff held;
    PortOut(OpenPortState.ModemControl, PortIn(OpenPortState.ModemControl) | Mcr::Rts);
    RtsRaised = true;
  }
  return c;
}

void PurgeReceive() {
  InterruptsHeldOff held;
  ReceiveRing.Head = ReceiveRing.Tail = 0;
  ReceiveRing.Count = 0;
  // Raised whether flow control is on or not. No port yet: only the ring.
  if (PortIsOpen())
    PortOut(OpenPortState.ModemControl, PortIn(OpenPortState.ModemControl) | Mcr::Rts);
  RtsRaised = true;
}

void PurgeTransmit() {
  InterruptsHeldOff held;
  if (PortIsOpen()) ClearInterruptEnableBits(Ier::TransmitEmpty);
  TransmitRing.Head = TransmitRing.Tail = 0;
  TransmitRing.Count = 0;
}

void ResetRings() {
  ReceiveRing.Head = ReceiveRing.Tail = 0;
  ReceiveRing.Count = 0;
  TransmitRing.Head = TransmitRing.Tail = 0;
  TransmitRing.Count = 0;
  LastModemStatus = 0;
  RtsRaised = false;
  PreviousHandler = nullptr;
}
