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
constexpr int32_t kSecondsPerDay = 86400;
constexpr int kAttempts = 3;
constexpr uint8_t kBackspace = 8, kDelete = 127;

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

// One line of the name; false when the caller let the prompt time out.
bool ReadName(PString& name) {
  int32_t last_key = ClockSeconds();
  FlushInput();
  for (;;) {
    uint8_t key = PollKey();
    CarrierOk();
    if (key == '\r' || key == '\n') return true;
    int32_t now = ClockSeconds();
    if (key == kBackspace || key == kDelete) {
      if (!name.empty()) {
        name.Truncate(name.size() - 1);
        Echo("\b \b");
      }
      last_key = now;
    } else if (Printable(key) && name.size() < GuestNameLength && !(name.empty() && key == ' ')) {
      name += static_cast<char>(key);
      char typed[2] = {static_cast<char>(key), 0};
      Echo(typed);
      last_key = now;
    }
    int32_t waited = now - last_key;
    if (waited < 0) waited += kSecondsPerDay;  // past midnight
    if (waited > kPromptSeconds) return false;
    if (!DoorState.RemoteMode && KeyboardInputEnded()) return false;
  }
}
}  // namespace

PString AskGuestName() {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    ResumeOutput();
    WriteColour("What is your name? ", Colour::Plain, Blink::Off);
    PString name;
    bool answered = ReadName(name);
    DoorNewLine();
    if (!answered) break;
    name = TrimSpaces(name);
    if (!name.empty()) return name;
  }
  return PString();
}
