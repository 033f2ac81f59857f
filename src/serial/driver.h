// The serial driver's tables, settings and port set-up and close: one COM
// port on an 8250, 16450, 16550 or 16550A, interrupting through the 8259.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/io_map.h"
#include "platform/uart/uart_kind.h"
#include "platform/uart/uart_registers.h"
#include "serial/serial.h"

// The driver's own values for the UART's registers: the FIFO switched on with
// the receive trigger at 8, and the byte the scratch probe writes.
constexpr uint8_t FifoOnTrigger8 = Fcr::Enable | Fcr::Trigger8;
constexpr uint8_t ScratchProbe = 0x7B;
// Some controllers need telling more than once; the unmask gives up here.
constexpr int MaskWriteLimit = 11;

struct PortTableEntry {
  uint16_t Base;
  uint8_t Irq;
  uint8_t Vector;
};
// Indexed by the COM port number 1-8; entry 0 is unused. 5-8 hold no UART.
extern std::array<PortTableEntry, 9> PortTable;

struct SerialSettingsRecord {
  uint8_t Port = 0;
  uint32_t Speed = 0;
  char Parity = 'N';
  int16_t DataBits = 8;
  int16_t StopBits = 1;
  bool CtsRtsFlow = false;
  bool BufferedTransmit = false;
  bool ChainInterrupt = false;
  bool DropDtrOnClose = false;
};
extern SerialSettingsRecord SerialSettings;

// What the last detection found; nothing until one has run.
struct UartTypeRecord {
  bool Detected = false;
  UartKind Kind = UartKind::Uart8250;
  bool HasFifo = false;  // set for the 16550 and 16550A
};
extern UartTypeRecord UartType;

struct SavedUartStateRecord {
  bool Saved = false;
  uint8_t ModemControl = 0, InterruptEnable = 0, LineControl = 0;
  uint8_t DivisorHigh = 0, DivisorLow = 0;
  uint8_t MaskBit = 0;  // the IRQ's mask bit as it was (nonzero: masked)
};
extern SavedUartStateRecord SavedUartState;

extern bool HandlerInstalled;

// The open port: its number, IRQ and register addresses.
struct OpenPortRecord {
  uint8_t Number = 0;
  uint8_t Irq = 0;
  uint16_t Base = 0;
  uint16_t Data = 0, InterruptEnable = 0, Identification = 0, LineControl = 0;
  uint16_t ModemControl = 0, LineStatus = 0, ModemStatus = 0, Scratch = 0;
};
extern OpenPortRecord OpenPortState;

// Divisors for the standard 1.8432 MHz clock, 115200 / bit rate.
constexpr std::array<uint16_t, 10> DivisorTable = {768, 384, 96, 48, 24, 12, 6, 3, 2, 1};

void InitPortTable();
void ResetPortState();
void SetPortSpeed(uint16_t speed);
void AssertRts();
// 1 raises DTR, 0 lowers it, any other value leaves it.
void SetDtr(uint8_t state);
void ApplyPortSettings();
void OpenPort(uint8_t port, int entry, char parity, int16_t data_bits, int16_t stop_bits);
void SetLineControl(uint8_t value, int entry);
void DetectUart();
// DTR after a release that restores the UART: raised, to keep the call, or
// lowered.
enum class DtrAfterRelease { Low, High };
void ReleasePort(UartRestore restore, DtrAfterRelease dtr);

// The divisor table entry for a speed.
int DivisorEntryFor(uint32_t speed);
uint8_t LineControlValue(char parity, int16_t data_bits, int16_t stop_bits);
// A port has been recorded as open (its registers have addresses).
bool PortIsOpen();

// Holds processor interrupts off for a read-modify-write of a register the
// handler also changes, and puts the flag back as it was.
class InterruptsHeldOff {
 public:
  InterruptsHeldOff();
  ~InterruptsHeldOff();
  InterruptsHeldOff(const InterruptsHeldOff&) = delete;
  InterruptsHeldOff& operator=(const InterruptsHeldOff&) = delete;

 private:
  bool was_enabled_;
};
