// A node's address in a FidoNet-style network, zone:net/node[.point], as
// binkd's config and its Binkley-style outbound know it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct FtnAddress {
  uint16_t Zone = 0, Net = 0, Node = 0, Point = 0;
  friend bool operator==(const FtnAddress&, const FtnAddress&) = default;
};

// "1:2/3" or "1:2/3.4": each number decimal, zone 1 to 32767, the others 0
// to 32767; nothing else (no domain) around it.
std::optional<FtnAddress> ParseFtnAddress(std::string_view text);
// "1:2/3", with ".4" for a point.
std::string FtnAddressText(const FtnAddress& address);
