#include "platform/screen/ansi.h"

#include <algorithm>

namespace {
constexpr uint8_t kEsc = 0x1B;
constexpr int kMaxValue = 9999;

void Emit(AnsiOutput& out, const AnsiCommand& command) { out.Commands[out.Count++] = command; }

// Once per character of the door's output: kept inline whatever else the
// release link's inlining weighs (left to it, the choice went with unrelated code).
[[gnu::always_inline]] inline void EmitChar(AnsiOutput& out, uint8_t byte) {
  AnsiCommand c;
  c.Byte = byte;
  Emit(out, c);
}
}  // namespace

void AnsiParser::StartSequence() {
  state_ = State::Sequence;
  seq_ = AnsiCommand();
  seq_.What = AnsiCommand::Kind::Sequence;
  has_digits_ = false;
  value_ = 0;
}

// A parameter left empty before a separator counts (as -1, the default);
// one left empty before the final byte does not.
void AnsiParser::EndParameter(Empty empty) {
  if ((has_digits_ || empty == Empty::Counted) && seq_.Count < static_cast<int>(seq_.Params.size()))
    seq_.Params[seq_.Count++] = has_digits_ ? value_ : -1;
  has_digits_ = false;
  value_ = 0;
}

bool AnsiParser::TakesParameterByte(uint8_t byte) {
  if (state_ != State::Sequence) return false;
  if (byte >= '0' && byte <= '9') {
    value_ = std::min(value_ * 10 + (byte - '0'), kMaxValue);
    has_digits_ = true;
    return true;
  }
  if (byte == ';' || byte == ':') {
    EndParameter(Empty::Counted);
    return true;
  }
  return false;
}

AnsiOutput AnsiParser::Feed(uint8_t byte) {
  AnsiOutput out;
  switch (state_) {
    case State::Ground:
      if (byte == kEsc)
        state_ = State::Escape;
      else
        EmitChar(out, byte);
      return out;

    case State::Escape:
      if (byte == '[') {
        StartSequence();
        return out;
      }
      // Not a sequence: the ESC is a character like any other, and so is
      // what follows, unless it starts the next escape.
      EmitChar(out, kEsc);
      if (byte == kEsc) return out;
      EmitChar(out, byte);
      state_ = State::Ground;
      return out;

    case State::Sequence:
      break;
  }

  if (TakesParameterByte(byte)) return out;
  if ((byte >= 0x3C && byte <= 0x3F) || (byte >= 0x20 && byte <= 0x2F)) {
    seq_.Private = true;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    EndParameter(Empty::Dropped);
    seq_.Byte = byte;
    Emit(out, seq_);
    state_ = State::Ground;
  } else if (byte == kEsc) {
    state_ = State::Escape;  // the broken sequence is dropped
  } else {
    // A control or 8-bit byte cannot be part of a sequence: drop the
    // sequence and show the byte.
    state_ = State::Ground;
    EmitChar(out, byte);
  }
  return out;
}
