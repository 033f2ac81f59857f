// The serial driver as the rest of the door calls it. One COM port, driven by
// its own interrupt handler through the emulated PC's ports and vectors.
#pragma once

#include <cstdint>

#include "platform/runtime/pstring.h"

// Clears the driver's state; at start-up, before anything is printed.
void SerialDriverInit();
// Fills the settings from DoorState, opens the port and reports the UART.
void StartPort();
// A port the PC does not have (a drop file may name one) is said and ends the
// door with 1, before any register is touched or any line waits for a caller.
void RefuseComPortBeyondFour(uint8_t port);

bool SerialCharReady();
// The oldest received character; 0 and no change when the ring is empty.
uint8_t SerialReadChar();
void PurgeReceive();
void PurgeTransmit();
void SendString(const PString& text);
// One character, as SendString of it would send it.
void SendChar(uint8_t c);
void PulseDtr();
// Whether a close puts the UART and the interrupt controllers back as they
// were found, or leaves them as the driver set them.
enum class UartRestore { Leave, AsFound };
// Unhooks the handler, and restores as asked.
void ClosePort(UartRestore restore);
