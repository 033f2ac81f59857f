// The UART's register offsets and bits.
#pragma once

#include <cstdint>

namespace UartReg {
constexpr uint8_t Data = 0;             // RBR read, THR write; DLL with DLAB
constexpr uint8_t InterruptEnable = 1;  // IER; DLM with DLAB
constexpr uint8_t Identification = 2;   // IIR read, FCR write
constexpr uint8_t FifoControl = 2;
constexpr uint8_t LineControl = 3;
constexpr uint8_t ModemControl = 4;
constexpr uint8_t LineStatus = 5;
constexpr uint8_t ModemStatus = 6;
constexpr uint8_t Scratch = 7;
constexpr uint16_t Count = 8;
}  // namespace UartReg

namespace Ier {
constexpr uint8_t ReceivedData = 0x01;
constexpr uint8_t TransmitEmpty = 0x02;
constexpr uint8_t LineStatus = 0x04;
constexpr uint8_t ModemStatus = 0x08;
}  // namespace Ier

namespace Iir {
constexpr uint8_t NonePending = 0x01;
constexpr uint8_t ModemStatus = 0x00;
constexpr uint8_t TransmitEmpty = 0x02;
constexpr uint8_t ReceivedData = 0x04;
constexpr uint8_t LineStatus = 0x06;
constexpr uint8_t CharacterTimeout = 0x0C;
constexpr uint8_t FifosEnabled = 0xC0;
constexpr uint8_t FifosEnabledBuggy = 0x80;  // the plain 16550's reading
}  // namespace Iir

namespace Fcr {
constexpr uint8_t Enable = 0x01;
constexpr uint8_t ClearReceive = 0x02;
constexpr uint8_t ClearTransmit = 0x04;
constexpr uint8_t TriggerMask = 0xC0;  // receive trigger: 1, 4, 8 or 14 bytes
constexpr uint8_t Trigger1 = 0x00;
constexpr uint8_t Trigger4 = 0x40;
constexpr uint8_t Trigger8 = 0x80;
constexpr uint8_t Trigger14 = 0xC0;
}  // namespace Fcr

namespace Lcr {
constexpr uint8_t WordLength = 0x03;   // 5, 6, 7 or 8 data bits
constexpr uint8_t TwoStopBits = 0x04;  // 1.5 with 5 data bits
constexpr uint8_t ParityEnable = 0x08;
constexpr uint8_t DivisorLatch = 0x80;
}  // namespace Lcr

namespace Mcr {
constexpr uint8_t Dtr = 0x01;
constexpr uint8_t Rts = 0x02;
constexpr uint8_t Out1 = 0x04;
constexpr uint8_t Out2 = 0x08;
constexpr uint8_t Loopback = 0x10;
constexpr uint8_t Writable = 0x1F;
}  // namespace Mcr

namespace Lsr {
constexpr uint8_t DataReady = 0x01;
constexpr uint8_t Overrun = 0x02;
constexpr uint8_t Parity = 0x04;
constexpr uint8_t Framing = 0x08;
constexpr uint8_t Break = 0x10;
constexpr uint8_t Errors = 0x1E;
constexpr uint8_t TransmitEmpty = 0x20;    // THR (or the transmit FIFO) empty
constexpr uint8_t TransmitterIdle = 0x40;  // THR and shift register empty
constexpr uint8_t FifoError = 0x80;        // a character in the FIFO has an error
}  // namespace Lsr

namespace Msr {
constexpr uint8_t DeltaCts = 0x01;
constexpr uint8_t DeltaDsr = 0x02;
constexpr uint8_t TrailingRi = 0x04;
constexpr uint8_t DeltaDcd = 0x08;
constexpr uint8_t Deltas = 0x0F;
constexpr uint8_t Cts = 0x10;
constexpr uint8_t Dsr = 0x20;
constexpr uint8_t Ri = 0x40;
constexpr uint8_t Dcd = 0x80;
}  // namespace Msr
