// The Hayes modem layer of a line, both ways, on the virtual clock: the door
// sends bytes with any silences between them, drops DTR, reads what comes
// back, while the caller types. What the caller gets is always the door's
// data-mode bytes in order, less at most three escape characters held back
// while an escape may be starting; an escape that succeeds never reaches
// the caller, nor does anything the door says to the modem in command mode.
// The door gets the caller's bytes in order, none lost, only in data mode,
// and the modem's result codes. Once hung up, the carrier is gone and the
// connection below was ended once.
//
// Each step is a byte saying what happens and, for most, a count:
//   0 n bytes  the door sends n bytes, with no time between them
//   1 hi lo    (hi * 256 + lo) % 4096 milliseconds pass
//   2 n bytes  the caller sends n bytes
//   3 n        the door reads up to n bytes
//   4 b        the door sets DTR to b & 1 (RTS stays up)
#include <string>

#include "fuzz_support.h"
#include "platform/line/modem_line.h"
#include "platform/line/scripted_line.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"

namespace {

using Mode = HayesModem::State;
constexpr char kEscape = static_cast<char>(HayesModem::EscapeCharacter);

bool AllEscapes(std::string_view s) {
  return s.find_first_not_of(kEscape) == std::string_view::npos;
}

struct Watch {
  Watch(ScriptedLine& c, ModemLine& m, int& h) : caller(c), modem(m), hang_ups(h) {}
  ScriptedLine& caller;
  ModemLine& modem;
  int& hang_ups;
  Mode mode = Mode::Data;
  // The door's bytes since the modem last went into data mode, and how much
  // the caller had got by then.
  std::string segment;
  std::size_t segment_start = 0;
  std::size_t last_got = 0;  // what the caller had got at the last look

  std::string_view CallerGot() const {
    return std::string_view(caller.Sent()).substr(segment_start);
  }

  // Called after everything that may move the modem on.
  void Look() {
    Mode now = modem.Mode();
    std::string_view got = CallerGot();
    if (mode == Mode::Data) {
      // Only escape characters are ever held back, and at most three.
      FUZZ_CHECK(std::string_view(segment).starts_with(got));
      std::string_view held = std::string_view(segment).substr(got.size());
      FUZZ_CHECK(held.size() <= 3 && AllEscapes(held));
      if (now == Mode::Command) FUZZ_CHECK(held.size() == 3);
    } else {
      // Nothing goes to the caller outside data mode.
      FUZZ_CHECK(got.size() == last_got);
      FUZZ_CHECK(mode != Mode::HungUp || now == Mode::HungUp);
    }
    if (now == Mode::Data && mode != Mode::Data) {
      segment.clear();
      segment_start = caller.Sent().size();
    }
    last_got = CallerGot().size();
    mode = now;
    FUZZ_CHECK(hang_ups == (mode == Mode::HungUp ? 1 : 0));
    if (mode == Mode::HungUp) FUZZ_CHECK(!modem.Signals().Carrier);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Only time is shared: the virtual clock from noon, no timers left.
  ResetEvents();
  ClockUseVirtual(fixture::Noon());
  ScriptedLine caller;
  int hang_ups = 0;
  ModemLine modem(caller, [&] {
    ++hang_ups;
    caller.SetCarrier(false);
  });
  modem.SetOutputs(true, true);
  Watch watch(caller, modem, hang_ups);

  std::string typed;  // everything the caller sent
  std::size_t typed_taken = 0;
  std::string replies;  // what the door got that the caller did not send

  std::size_t i = 0;
  while (i < size) {
    uint8_t step = data[i++] % 5;
    std::size_t n = i < size ? data[i++] : 0;
    switch (step) {
      case 0:
        for (std::size_t k = 0; k < n && i < size; ++k) {
          // The mode the byte meets, with the time's decisions taken.
          modem.Signals();
          watch.Look();
          if (watch.mode == Mode::Data) watch.segment += static_cast<char>(data[i]);
          modem.Send(data[i++]);
          watch.Look();
        }
        break;
      case 1: {
        std::size_t lo = i < size ? data[i++] : 0;
        ClockAdvanceMs(static_cast<int64_t>((n * 256 + lo) % 4096));
        modem.Signals();
        break;
      }
      case 2: {
        n = std::min(n, size - i);
        std::string chunk(reinterpret_cast<const char*>(data) + i, n);
        i += n;
        typed += chunk;
        caller.QueueBytes(chunk);
        break;
      }
      case 3:
        for (std::size_t k = 0; k < n; ++k) {
          std::size_t waiting = caller.Waiting();
          uint8_t b;
          if (!modem.Receive(b)) break;
          if (caller.Waiting() < waiting) {
            // The caller's next byte, and only while on line.
            FUZZ_CHECK(modem.Mode() == Mode::Data);
            FUZZ_CHECK(typed_taken < typed.size() && typed[typed_taken] == static_cast<char>(b));
            ++typed_taken;
          } else {
            replies += static_cast<char>(b);
          }
        }
        break;
      case 4:
        modem.SetOutputs((n & 1) != 0, true);
        break;
    }
    watch.Look();
  }

  // Long enough for every held escape to be decided.
  ClockAdvanceMs(HayesModem::GuardMs + HayesModem::TrailingSilenceMs + 1);
  modem.Signals();
  watch.Look();
  if (watch.mode == Mode::Data) FUZZ_CHECK(watch.CallerGot() == watch.segment);
  // The result codes are numeric: "0" and a CR each.
  for (std::size_t r = 0; r < replies.size(); ++r)
    FUZZ_CHECK(replies[r] == (r % 2 == 0 ? '0' : '\r'));
  return 0;
}
