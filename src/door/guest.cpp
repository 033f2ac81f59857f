#include "door/guest.h"

#include "core/door_state.h"
#include "core/seconds.h"
#include "core/text.h"
#include "door/carrier.h"
#include "door/keys.h"
#include "door/output.h"
#include "door/output_abort.h"
#include "platform/console/console.h"

namespace {
constexpr int32_t kPromptSeconds = 45;
constexpr int kAttempts = 3;
constexpr uint8_t kBackspace = 8, kDelete = 127, kEscape = 27;

bool Printable(uint8_t c) { return (c >= 0x20 && c < 0x7F) || (c >= 0x80 && c < 0xFF); }

// The echo of a key, past the output-abort check, which would take the next
// key typed (and a blank is an abort key).
void Echo(const char* text) {
  for (const char* c = text; *c; ++c) {
    if (DoorState.RemoteMode) {
      CarrierOk();
      WriteRemoteChar(static_cast<uint8_t>(*c));
    }
    WriteLocalChar(static_cast<uint8_t>(*c));
  }
}

// A terminal's keys that are not characters (arrows, function keys) come as
// ESC [ ... or ESC O followed by one final byte; none of it is the name.
class EscapeSkipper {
 public:
  // True when the key belongs to such a sequence.
  bool Skips(uint8_t key) {
    switch (state_) {
      case State::None:
        if (key != kEscape) return false;
        state_ = State::Escape;
        return true;
      case State::Escape:
        state_ = key == '[' || key == 'O' ? State::Sequence : State::None;
        return state_ == State::Sequence;
      case State::Sequence:
        if (key >= 0x40 && key <= 0x7E) state_ = State::None;
        return true;
    }
    return false;
  }

 private:
  enum class State { None, Escape, Sequence };
  State state_ = State::None;
};

// One line of the name; false when the prompt's time, counted from
// `shown_at`, ran out first. Keys do not move that time, so a guest who
// sends keys that change nothing (Backspace on an empty name, an arrow key)
// cannot hold the node at the prompt.
bool ReadName(PString& name, int32_t shown_at) {
  EscapeSkipper escapes;
  for (;;) {
    uint8_t key = PollKey();
    CarrierOk();
    if (key != 0 && !escapes.Skips(key)) {
      if (key == '\r' || key == '\n') return true;
      if (key == kBackspace || key == kDelete) {
        if (!name.empty()) {
          name.Truncate(name.size() - 1);
          Echo("\b \b");
        }
      } else if (Printable(key) && name.size() < GuestNameLength && !(name.empty() && key == ' ')) {
        name += static_cast<char>(key);
        char typed[2] = {static_cast<char>(key), 0};
        Echo(typed);
      }
    }
    if (ElapsedSeconds(shown_at) > kPromptSeconds) return false;
    if (!DoorState.RemoteMode && KeyboardInputEnded()) return false;
  }
}
}  // namespace

PString AskGuestName() {
  int32_t shown_at = ClockSeconds();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    ResumeOutput();
    WritePrompt("What is your name? ", Colour::Plain);
    PString name;
    bool answered = ReadName(name, shown_at);
    DoorNewLine();
    if (!answered) break;
    name = TrimSpaces(name);
    if (!name.empty()) return name;
  }
  return PString();
}
