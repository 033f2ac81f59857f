// The receive and transmit rings, RTS/CTS flow control and the two
// interrupt handlers that fill and drain them.
#pragma once

#include <array>
#include <cstdint>

constexpr uint16_t BufferMask = 4095;
constexpr int16_t RtsOffMark = 3995;
constexpr int16_t RtsOnMark = 3595;
// Characters the FIFO handler sends per transmit interrupt.
constexpr int FifoTransmitBurst = 15;

struct ReceiveRingRecord {
  std::array<uint8_t, BufferMask + 1> Buffer{};
  uint16_t Head = 0;  // next to write; the handler's
  uint16_t Tail = 0;  // next to read; the main line's
  int16_t Count = 0;
};
struct TransmitRingRecord {
  std::array<uint8_t, BufferMask + 1> Buffer{};
  uint16_t Head = 0;  // next to write; the main line's
  uint16_t Tail = 0;  // next to send; the handler's
  int16_t Count = 0;
};
extern ReceiveRingRecord ReceiveRing;
extern TransmitRingRecord TransmitRing;

// MSR as the last modem-status interrupt read it; FFh after open.
extern uint8_t LastModemStatus;
extern bool RtsRaised;
// The vector's handler before ours, for chaining and for the close.
extern void (*PreviousHandler)();

// For UARTs without FIFO, and for the 16550 and 16550A.
void UartInterrupt();
void UartFifoInterrupt();

// Both rings empty, flow-control state as at program start.
void ResetRings();
