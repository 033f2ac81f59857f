#include "exchange/envelope.h"

#include <array>
#include <cstdio>

namespace {
constexpr std::size_t kMostFirstLine = 80;

std::array<uint32_t, 256> Crc32Table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

// The next word of `line` up to a blank, taken off it.
std::string_view Word(std::string_view& line) {
  std::size_t end = line.find(' ');
  std::string_view word = line.substr(0, end);
  line = end == std::string_view::npos ? std::string_view() : line.substr(end + 1);
  return word;
}
}  // namespace

bool ReadDecimal(std::string_view text, uint64_t most, uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (most - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

uint32_t Crc32(std::string_view bytes) {
  static const std::array<uint32_t, 256> table = Crc32Table();
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string Seal(std::string_view kind, int version, std::string_view body) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", Crc32(body));
  return std::string(kind) + " " + std::to_string(version) + " " + std::to_string(body.size()) +
         " " + crc + "\n" + std::string(body);
}

std::string OpenEnvelope(std::string_view bytes, std::string_view kind, int version,
                         std::size_t most_bytes, std::string_view& body, std::size_t& size) {
  std::size_t end = bytes.substr(0, kMostFirstLine).find('\n');
  std::string_view line = bytes.substr(0, end);
  std::string_view given_kind = Word(line);
  if (end == std::string_view::npos || given_kind != kind)
    return "it is not a " + std::string(kind) + " file";
  uint64_t given_version = 0, length = 0, crc = 0;
  if (!ReadDecimal(Word(line), 0xFFFF, given_version)) return "its first line is damaged";
  if (given_version != static_cast<uint64_t>(version))
    return "it is of version " + std::to_string(given_version) + "; this program reads version " +
           std::to_string(version);
  std::string_view crc_text;
  if (!ReadDecimal(Word(line), UINT32_MAX, length) || (crc_text = Word(line)).size() != 8 ||
      !line.empty())
    return "its first line is damaged";
  for (char c : crc_text) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return "its first line is damaged";
    crc = crc * 16 + static_cast<uint64_t>(digit);
  }
  if (end + 1 + length > most_bytes)
    return "it says it is larger than " + std::to_string(most_bytes) + " bytes";
  std::size_t have = bytes.size() - (end + 1);
  if (have < length)
    return "it is cut short: " + std::to_string(have) + " of its " + std::to_string(length) +
           " bytes are there";
  body = bytes.substr(end + 1, length);
  size = end + 1 + length;
  if (Crc32(body) != crc) return "its checksum does not match: it was changed on the way";
  return {};
}
