// Key input from the local keyboard and the caller, with the sysop keys.
#pragma once

#include <cstdint>

constexpr uint8_t ScanShiftF1 = 0x54;  // send the caller back to the BBS
constexpr uint8_t ScanShiftF9 = 0x5C;  // hang up

uint8_t PollKey();
uint8_t GetDoorKey();
uint8_t RemoteKey();
void FlushInput();

// Whether a wait for a key flushes the type-ahead as it begins, or the
// prompt before it did so already (WritePrompt).
enum class TypeAhead : uint8_t { Flush, FlushedByPrompt };
