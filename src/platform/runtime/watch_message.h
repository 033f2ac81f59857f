// The messages between a door and the sysop's programs that list its node or
// watch its screen, over the node's socket (one message a record): a small
// header (two magic bytes, the version, the kind, the payload's length,
// little-endian) and the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint8_t kWatchVersion = 1;
constexpr std::size_t kWatchHeaderBytes = 6;

enum class WatchKind : uint8_t {
  Hello = 1,   // watcher: one byte, 'W' to watch, 'L' for the node's facts
  Keys = 2,    // watcher: PC keys (an extended key is 0 and its scan code)
  Screen = 3,  // door: the whole screen (ScreenSnapshot)
  Facts = 4,   // door: the node's facts, "name=value" lines
};

// The longest payload of each kind; anything longer is not a message.
constexpr std::size_t kMostWatchKeys = 64;
constexpr std::size_t kMostWatchPayload = 8192;

std::string EncodeWatchMessage(WatchKind kind, std::string_view payload);

struct WatchMessage {
  WatchKind Kind = WatchKind::Hello;
  std::string_view Payload;  // within the record read
};

// One record as it came: true with the message when it is one whole message
// of a known kind within its length; false with why otherwise.
bool DecodeWatchMessage(std::string_view record, WatchMessage& message, std::string& why);

// What a watcher may send a door, checked whole: a hello that asks for the
// screen or the facts, or keys that are whole PC keys.
enum class WatcherAsks { Watch, Facts, Keys, Nothing };
WatcherAsks ReadWatcherRecord(std::string_view record, std::string& keys, std::string& why);
