// The keyboard queue: PC key bytes from the terminal (through the decoder)
// or pushed by tests, read by the door as a BIOS keyboard read would.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>

#include "platform/console/console.h"
#include "platform/console/console_internal.h"
#include "platform/console/key_decoder.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"

namespace {
// How long nothing may follow an ESC before it counts as the Escape key. A
// terminal sends a whole sequence in one write, so a real pause is a person.
constexpr int64_t kEscapePauseMs = 30;
// DOS output peeks at the keyboard for every character; the terminal is read
// at most this often from there.
constexpr int64_t kPeekReadIntervalMs = 5;
constexpr unsigned kPeeksPerClockLook = 16;
constexpr std::size_t kReadChunk = 256;
// Empty key tests in a row that make a prompt's poll loop.
constexpr int kPollingTests = 8;
// Keys of a script read ahead at most.
constexpr std::size_t kScriptAhead = 4096;

struct KeyboardState {
  std::deque<uint8_t> Keys;
  KeyDecoder Decoder;
  int Fd = -1;
  int64_t LastByteMs = 0;
  int64_t LastReadMs = 0;
  // Keys from a script (a descriptor that is not a terminal): read ahead,
  // whole PC keys each, moved to Keys only while the door polls for one, so
  // that a prompt's type-ahead flush finds nothing to drop.
  bool Script = false;
  std::deque<std::string> ScriptKeys;
  bool Watching = false;
  bool Ended = false;  // the descriptor has come to its end or gone
  // Empty key tests in a row with nothing happening in between.
  int EmptyTests = 0;
  uint64_t ActivitySeen = 0;
  // Idle waits seen: each one has looked at the terminal for us.
  uint64_t WaitsSeen = 0;
  unsigned Peeks = 0;
};
KeyboardState g_keyboard;
// Not reset: keys scheduled before a reset must not arrive after it.
unsigned g_keys_generation = 0;

void Queue(std::string_view keys) {
  if (!g_keyboard.Script) {
    for (char c : keys) g_keyboard.Keys.push_back(static_cast<uint8_t>(c));
    return;
  }
  // A PC key is one byte, or 0 and a scan code.
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t length = keys[i] == '\0' && i + 1 < keys.size() ? 2 : 1;
    g_keyboard.ScriptKeys.emplace_back(keys.substr(i, length));
    i += length;
  }
}

void OnTerminalReadable(int);

void Watch(bool on) {
  if (on == g_keyboard.Watching || g_keyboard.Fd < 0) return;
  g_keyboard.Watching = on;
  if (on)
    WatchDescriptor(g_keyboard.Fd, OnTerminalReadable);
  else
    UnwatchDescriptor(g_keyboard.Fd);
}

void InputEnded() {
  std::string keys;
  g_keyboard.Decoder.Timeout(keys);
  Queue(keys);
  g_keyboard.Ended = true;
  // A descriptor at its end stays readable; watching it would wake every wait.
  console_detail::KeyboardStopTerminal();
}

enum class Readiness { Unknown, Ready };

void ReadTerminal(Readiness readiness) {
  while (g_keyboard.Fd >= 0) {
    // A script read far ahead waits until the door has taken some of it.
    if (g_keyboard.Script && g_keyboard.ScriptKeys.size() >= kScriptAhead) {
      Watch(false);
      return;
    }
    if (readiness == Readiness::Unknown) {
      pollfd p{g_keyboard.Fd, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return;
      if (p.revents & POLLNVAL) return InputEnded();
      if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
    }
    readiness = Readiness::Unknown;
    uint8_t buffer[kReadChunk];
    ssize_t n = read(g_keyboard.Fd, buffer, sizeof buffer);
    if (n > 0) {
      std::string keys;
      for (ssize_t i = 0; i < n; ++i) g_keyboard.Decoder.Feed(buffer[i], keys);
      Queue(keys);
      g_keyboard.LastByteMs = HostMonotonicMs();
      if (static_cast<std::size_t>(n) < sizeof buffer) return;
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // The terminal has gone, or the script has come to its end.
    InputEnded();
  }
}

void PumpTerminal(Readiness readiness = Readiness::Unknown) {
  if (g_keyboard.Fd < 0) return;
  ReadTerminal(readiness);
  g_keyboard.LastReadMs = HostMonotonicMs();
  if (g_keyboard.Decoder.Pending() &&
      g_keyboard.LastReadMs - g_keyboard.LastByteMs >= kEscapePauseMs) {
    std::string keys;
    g_keyboard.Decoder.Timeout(keys);
    Queue(keys);
  }
}

// An empty key test: true once the door has made a run of them with nothing
// happening in between, which only a prompt's poll loop does (a flush makes
// one, the output-abort check one per text, each followed by output).
bool DoorPollsForAKey() {
  if (!g_keyboard.Script) return false;
  uint64_t activity = ActivityCount();
  if (activity != g_keyboard.ActivitySeen) {
    g_keyboard.ActivitySeen = activity;
    g_keyboard.EmptyTests = 0;
  }
  if (g_keyboard.EmptyTests < kPollingTests) ++g_keyboard.EmptyTests;
  return g_keyboard.EmptyTests >= kPollingTests;
}

void HandOverScriptKey() {
  if (g_keyboard.ScriptKeys.empty()) return;
  for (char c : g_keyboard.ScriptKeys.front()) g_keyboard.Keys.push_back(static_cast<uint8_t>(c));
  g_keyboard.ScriptKeys.pop_front();
  if (!g_keyboard.Ended && g_keyboard.ScriptKeys.size() < kScriptAhead / 2) Watch(true);
}

void OnTerminalReadable(int) { PumpTerminal(Readiness::Ready); }

// Whether a key test should look at the terminal itself. On the host clock
// the idle wait watches the terminal and reads it the moment a byte comes,
// so a key test just after a wait, or within a few milliseconds of the last
// look, would only make a system call that finds nothing: a prompt's poll
// loop runs dozens of key tests between two waits.
bool TerminalWorthReading() {
  if (g_keyboard.Fd < 0) return false;
  if (ClockIsVirtual() || g_keyboard.Decoder.Pending()) return true;
  int64_t now = HostMonotonicMs();
  uint64_t waits = IdleWaitCount();
  if (g_keyboard.Watching && waits != g_keyboard.WaitsSeen) {
    g_keyboard.WaitsSeen = waits;
    g_keyboard.LastReadMs = now;
    return false;
  }
  return now - g_keyboard.LastReadMs >= kPeekReadIntervalMs;
}
}  // namespace

namespace console_detail {
void KeyboardUseTerminal(int fd, const char* term) {
  g_keyboard.Fd = fd;
  g_keyboard.Script = false;
  g_keyboard.Decoder = KeyDecoder(KeyDialectForTerm(term));
  Watch(true);
}

void KeyboardUseScript(int fd) {
  g_keyboard.Fd = fd;
  g_keyboard.Script = true;
  g_keyboard.Decoder = KeyDecoder(KeyDialect::Xterm);
  Watch(true);
}

void KeyboardStopTerminal() {
  Watch(false);
  g_keyboard.Fd = -1;
}

void KeyboardTakeKeys(std::string_view pc_keys) { Queue(pc_keys); }

void ResetKeyboard() {
  KeyboardStopTerminal();
  g_keyboard = KeyboardState();
  ++g_keys_generation;
}
}  // namespace console_detail

bool KeyWaiting() {
  SafePoint();
  if (g_keyboard.Keys.empty() && TerminalWorthReading()) PumpTerminal();
  bool polling = g_keyboard.Keys.empty() && DoorPollsForAKey();
  if (polling) HandOverScriptKey();
  if (!g_keyboard.Keys.empty()) {
    NoteActivity();
    return true;
  }
  // A half-read sequence keeps the door polling: the pause that makes a lone
  // ESC the Escape key is far shorter than an idle wait.
  if (!g_keyboard.Decoder.Pending()) NoteIdleProbe();
  // A key that arrived during an idle wait counts for this very test.
  if (polling) HandOverScriptKey();
  return !g_keyboard.Keys.empty();
}

bool KeyboardInputEnded() {
  return g_keyboard.Ended && g_keyboard.Keys.empty() && g_keyboard.ScriptKeys.empty() &&
         !g_keyboard.Decoder.Pending();
}

uint8_t ReadKey() {
  while (!KeyWaiting()) {
  }
  uint8_t key = g_keyboard.Keys.front();
  g_keyboard.Keys.pop_front();
  return key;
}

bool PeekKey(uint8_t& key) {
  // DOS output peeks for every character; the clock is looked at only now
  // and then, which is still far more often than a person types.
  if (g_keyboard.Keys.empty() && g_keyboard.Fd >= 0 &&
      (g_keyboard.Decoder.Pending() ||
       (++g_keyboard.Peeks % kPeeksPerClockLook == 0 &&
        HostMonotonicMs() - g_keyboard.LastReadMs >= kPeekReadIntervalMs)))
    PumpTerminal();
  if (g_keyboard.Keys.empty()) return false;
  key = g_keyboard.Keys.front();
  return true;
}

void PushKeys(std::string_view pc_keys) { Queue(pc_keys); }

void EndKeyboardInput() { g_keyboard.Ended = true; }

void PushKeysAt(int64_t at_ms, std::string_view pc_keys) {
  unsigned generation = g_keys_generation;
  AtVirtualTime(at_ms, [generation, keys = std::string(pc_keys)] {
    if (generation == g_keys_generation) Queue(keys);
  });
}
