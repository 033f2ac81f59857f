// The keyboard queue: PC key bytes from the terminal (through the decoder)
// or pushed by tests, read by the door as a BIOS keyboard read would.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <string>

#include "platform/console/console.h"
#include "platform/console/console_internal.h"
#include "platform/console/key_decoder.h"
#include "platform/runtime/events.h"

namespace {
// How long nothing may follow an ESC before it counts as the Escape key. A
// terminal sends a whole sequence in one write, so a real pause is a person.
constexpr int64_t kEscapePauseMs = 30;
// DOS output peeks at the keyboard for every character; the terminal is read
// at most this often from there.
constexpr int64_t kPeekReadIntervalMs = 5;
constexpr std::size_t kReadChunk = 256;

struct KeyboardState {
  std::deque<uint8_t> Keys;
  KeyDecoder Decoder;
  int Fd = -1;
  int64_t LastByteMs = 0;
  int64_t LastReadMs = 0;
};
KeyboardState g;
// Not reset: keys scheduled before a reset must not arrive after it.
unsigned g_generation = 0;

// The escape pause is a matter of real time, whatever clock the door sees.
int64_t RealMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Queue(std::string_view keys) {
  for (char c : keys) g.Keys.push_back(static_cast<uint8_t>(c));
}

void ReadTerminal() {
  while (g.Fd >= 0) {
    pollfd p{g.Fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
    uint8_t buffer[kReadChunk];
    ssize_t n = read(g.Fd, buffer, sizeof buffer);
    if (n > 0) {
      std::string keys;
      for (ssize_t i = 0; i < n; ++i) g.Decoder.Feed(buffer[i], keys);
      Queue(keys);
      g.LastByteMs = RealMs();
      if (static_cast<std::size_t>(n) < sizeof buffer) return;
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // The terminal has gone; watching it would wake every wait at once.
    console_detail::KeyboardStopTerminal();
  }
}

void PumpTerminal() {
  if (g.Fd < 0) return;
  ReadTerminal();
  g.LastReadMs = RealMs();
  if (g.Decoder.Pending() && g.LastReadMs - g.LastByteMs >= kEscapePauseMs) {
    std::string keys;
    g.Decoder.Timeout(keys);
    Queue(keys);
  }
}

void OnTerminalReadable(int) { PumpTerminal(); }
}  // namespace

namespace console_detail {
void KeyboardUseTerminal(int fd, const char* term) {
  g.Fd = fd;
  g.Decoder = KeyDecoder(KeyDialectForTerm(term));
  WatchDescriptor(fd, OnTerminalReadable);
}

void KeyboardStopTerminal() {
  if (g.Fd >= 0) UnwatchDescriptor(g.Fd);
  g.Fd = -1;
}

void ResetKeyboard() {
  KeyboardStopTerminal();
  g = KeyboardState();
  ++g_generation;
}
}  // namespace console_detail

bool KeyWaiting() {
  SafePoint();
  if (g.Keys.empty()) PumpTerminal();
  if (!g.Keys.empty()) {
    NoteActivity();
    return true;
  }
  // A half-read sequence keeps the door polling: the pause that makes a lone
  // ESC the Escape key is far shorter than an idle wait.
  if (!g.Decoder.Pending()) NoteIdleProbe();
  // A key that arrived during an idle wait counts for this very test.
  return !g.Keys.empty();
}

uint8_t ReadKey() {
  while (!KeyWaiting()) {
  }
  uint8_t key = g.Keys.front();
  g.Keys.pop_front();
  return key;
}

bool PeekKey(uint8_t& key) {
  if (g.Keys.empty() && g.Fd >= 0 &&
      (g.Decoder.Pending() || RealMs() - g.LastReadMs >= kPeekReadIntervalMs))
    PumpTerminal();
  if (g.Keys.empty()) return false;
  key = g.Keys.front();
  return true;
}

void PushKeys(std::string_view pc_keys) { Queue(pc_keys); }

void PushKeysAt(int64_t at_ms, std::string_view pc_keys) {
  unsigned generation = g_generation;
  AtVirtualTime(at_ms, [generation, keys = std::string(pc_keys)] {
    if (generation == g_generation) Queue(keys);
  });
}
