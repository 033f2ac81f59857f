#include "platform/runtime/watch_message.h"

namespace {
constexpr char kMagic0 = 'Q', kMagic1 = 'W';

std::size_t MostFor(WatchKind kind) {
  switch (kind) {
    case WatchKind::Hello:
      return 1;
    case WatchKind::Keys:
      return kMostWatchKeys;
    case WatchKind::Screen:
    case WatchKind::Facts:
      return kMostWatchPayload;
  }
  return 0;
}

bool KnownKind(uint8_t kind) {
  return kind >= static_cast<uint8_t>(WatchKind::Hello) &&
         kind <= static_cast<uint8_t>(WatchKind::Facts);
}
}  // namespace

std::string EncodeWatchMessage(WatchKind kind, std::string_view payload) {
  std::string out;
  out.reserve(kWatchHeaderBytes + payload.size());
  out += kMagic0;
  out += kMagic1;
  out += static_cast<char>(kWatchVersion);
  out += static_cast<char>(kind);
  out += static_cast<char>(payload.size() & 0xFF);
  out += static_cast<char>((payload.size() >> 8) & 0xFF);
  out += payload;
  return out;
}

bool DecodeWatchMessage(std::string_view record, WatchMessage& message, std::string& why) {
  if (record.size() < kWatchHeaderBytes || record[0] != kMagic0 || record[1] != kMagic1) {
    why = "not a message of ours";
    return false;
  }
  if (static_cast<uint8_t>(record[2]) != kWatchVersion) {
    why = "a message of version " + std::to_string(static_cast<uint8_t>(record[2])) + ", not " +
          std::to_string(kWatchVersion);
    return false;
  }
  uint8_t kind = static_cast<uint8_t>(record[3]);
  if (!KnownKind(kind)) {
    why = "a message of unknown kind " + std::to_string(kind);
    return false;
  }
  std::size_t length = static_cast<uint8_t>(record[4]) |
                       (static_cast<std::size_t>(static_cast<uint8_t>(record[5])) << 8);
  if (length != record.size() - kWatchHeaderBytes) {
    why = "a message whose length is not what it says";
    return false;
  }
  message.Kind = static_cast<WatchKind>(kind);
  if (length > MostFor(message.Kind)) {
    why = "a message too long for its kind";
    return false;
  }
  message.Payload = record.substr(kWatchHeaderBytes);
  return true;
}

WatcherAsks ReadWatcherRecord(std::string_view record, std::string& keys, std::string& why) {
  WatchMessage message;
  if (!DecodeWatchMessage(record, message, why)) return WatcherAsks::Nothing;
  if (message.Kind == WatchKind::Hello) {
    if (message.Payload == "W") return WatcherAsks::Watch;
    if (message.Payload == "L") return WatcherAsks::Facts;
    why = "a hello that asks for nothing known";
    return WatcherAsks::Nothing;
  }
  if (message.Kind != WatchKind::Keys) {
    why = "a message only a door sends";
    return WatcherAsks::Nothing;
  }
  // Whole PC keys only: a lone 0 would take the next key as its scan code.
  const std::string_view k = message.Payload;
  for (std::size_t i = 0; i < k.size(); ++i)
    if (k[i] == '\0' && ++i == k.size()) {
      why = "keys that end in half an extended key";
      return WatcherAsks::Nothing;
    }
  if (k.empty()) {
    why = "keys with no key";
    return WatcherAsks::Nothing;
  }
  keys.assign(k);
  return WatcherAsks::Keys;
}
