// How long a character takes on the line: a start bit, 5-8 data bits, the
// parity bit if any, and 1, 1.5 or 2 stop bits, at 115200 / divisor bit/s
// (the PC's 1.8432 MHz crystal divided by 16 and by the divisor).
#pragma once

#include <cstdint>

// Nanoseconds, rounded to the nearest; 0 for a divisor of 0, whose baud
// generator is stopped so that nothing moves at all.
int64_t CharacterTimeNs(uint16_t divisor, uint8_t line_control);

// The bits of a byte that the word length in `line_control` carries.
constexpr uint8_t WordMask(uint8_t line_control) {
  return static_cast<uint8_t>(0xFF >> (3 - (line_control & 0x03)));
}
