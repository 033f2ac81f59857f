// The records a watcher sends a door's node socket (and a door's screen as a
// watcher takes it in): each is read whole or refused with why. A hello is
// exactly one of the two a watcher sends, keys are whole PC keys within
// their length and encode back to the same record, a message that decodes
// encodes back to its record, and a screen taken in is the snapshot given.
//
// The input is a run of records, each a two-byte length (little-endian) and
// that many bytes.
#include <string>

#include "fuzz_support.h"
#include "platform/runtime/watch_message.h"
#include "platform/screen/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PowerOn();
  std::size_t i = 0;
  while (i + 2 <= size) {
    std::size_t length = data[i] | (static_cast<std::size_t>(data[i + 1]) << 8);
    i += 2;
    length = std::min(length, size - i);
    std::string record(reinterpret_cast<const char*>(data) + i, length);
    i += length;

    std::string keys, why;
    switch (ReadWatcherRecord(record, keys, why)) {
      case WatcherAsks::Watch:
        FUZZ_CHECK(record == EncodeWatchMessage(WatchKind::Hello, "W"));
        break;
      case WatcherAsks::Facts:
        FUZZ_CHECK(record == EncodeWatchMessage(WatchKind::Hello, "L"));
        break;
      case WatcherAsks::Keys: {
        FUZZ_CHECK(!keys.empty() && keys.size() <= kMostWatchKeys);
        FUZZ_CHECK(record == EncodeWatchMessage(WatchKind::Keys, keys));
        for (std::size_t k = 0; k < keys.size(); ++k)
          if (keys[k] == '\0') FUZZ_CHECK(++k < keys.size());
        break;
      }
      case WatcherAsks::Nothing:
        FUZZ_CHECK(!why.empty());
        break;
    }

    WatchMessage message;
    why.clear();
    if (!DecodeWatchMessage(record, message, why)) {
      FUZZ_CHECK(!why.empty());
      continue;
    }
    FUZZ_CHECK(EncodeWatchMessage(message.Kind, message.Payload) == record);
    if (message.Kind != WatchKind::Screen) continue;
    std::string before = ScreenSnapshot();
    if (LoadScreenSnapshot(message.Payload)) {
      FUZZ_CHECK(ScreenSnapshot() == message.Payload);
      FUZZ_CHECK(ScreenCursorX() >= 1 && ScreenCursorX() <= ScreenColumns);
      FUZZ_CHECK(ScreenCursorY() >= 1 && ScreenCursorY() <= ScreenRows);
    } else {
      FUZZ_CHECK(ScreenSnapshot() == before);
    }
  }
  return 0;
}
