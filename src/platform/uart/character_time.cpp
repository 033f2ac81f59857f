/*
 * Turns the divisor and line control into nanoseconds per character, using integers throughout.
 */
#include "platform/uart/character_time.h"

#include "platform/uart/uart_registers.h"

int64_t CharacterTimeNs(uint16_t divisor, uint8_t line_control) {
  // Counted in half bits, for the 1.5 stop bits of a 5-bit word.
  int data_bits = 5 + (line_control & Lcr::WordLength);
  int half_bits = 2 + 2 * data_bits;
  if (line_control & Lcr::ParityEnable) half_bits += 2;
  if (!(line_control & Lcr::TwoStopBits))
    half_bits += 2;
  else
    half_bits += data_bits == 5 ? 3 : 4;
  constexpr int64_t kHalfBitsPerSecondAtDivisorOne = 2 * 115200;
  int64_t numerator = static_cast<int64_t>(half_bits) * divisor * 1000000000;
  // Adding half the denominator rounds to the nearest: 8 data bits, no parity, one stop bit and
  // divisor 1 make 20 half bits, 86805.56 ns, so 86806.
  return (numerator + kHalfBitsPerSecondAtDivisorOne / 2) / kHalfBitsPerSecondAtDivisorOne;
}
