// Text to number as the run-time converts it: blanks before, one sign, then
// decimal digits or '$' and hexadecimal digits, nothing after.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The value, or nothing when the text is not a whole number in the 32-bit
// signed range (empty text, any other character, a blank behind the digits).
std::optional<int32_t> TextToNumber(std::string_view text);
