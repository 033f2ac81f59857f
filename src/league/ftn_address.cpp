/*
 * Converts between address text and FtnAddress. ParseFtnAddress works left to right on its own
 * view of the text: TakeNumber and TakeChar each cut off what they accept, so the next call starts
 * at the following part. A part that doesn't fit ends the parse with nullopt.
 */
#include "league/ftn_address.h"

namespace {
constexpr uint32_t kMostNumber = 32767;

// The decimal number at the start of `text`, taken off it.
std::optional<uint16_t> TakeNumber(std::string_view& text) {
  std::size_t digits = 0;
  uint32_t value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + static_cast<uint32_t>(text[digits] - '0');
    // Checked at each digit, so value never exceeds 327679 and a long run of digits cannot wrap
    // round to a valid number.
    if (value > kMostNumber) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  return static_cast<uint16_t>(value);
}

bool TakeChar(std::string_view& text, char c) {
  if (text.empty() || text[0] != c) return false;
  text.remove_prefix(1);
  return true;
}
}  // namespace

std::optional<FtnAddress> ParseFtnAddress(std::string_view text) {
  FtnAddress address;
  auto zone = TakeNumber(text);
  if (!zone || *zone == 0 || !TakeChar(text, ':')) return std::nullopt;
  auto net = TakeNumber(text);
  if (!net || !TakeChar(text, '/')) return std::nullopt;
  auto node = TakeNumber(text);
  if (!node) return std::nullopt;
  address.Zone = *zone;
  address.Net = *net;
  address.Node = *node;
  if (TakeChar(text, '.')) {
    auto point = TakeNumber(text);
    if (!point) return std::nullopt;
    address.Point = *point;
  }
  // Leftover text is refused: "1:2/3@fidonet" stops at the '@'.
  if (!text.empty()) return std::nullopt;
  return address;
}

std::string FtnAddressText(const FtnAddress& address) {
  std::string text = std::to_string(address.Zone) + ":" + std::to_string(address.Net) + "/" +
                     std::to_string(address.Node);
  if (address.Point != 0) text += "." + std::to_string(address.Point);
  return text;
}
