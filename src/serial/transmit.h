// The two transmit paths and the CTS stall handling.
#pragma once

#include <cstdint>

void SendBlock(const uint8_t* block, int16_t count);
void QueueTransmit(const uint8_t* block, uint16_t count);
void SendDirect(const uint8_t* block, int16_t count);
// Polls CTS `polls` times, 20 ms apart; true when it was seen.
bool WaitForCts(int16_t polls);
void HandleCtsStall();
