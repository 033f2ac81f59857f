// The escape-sequence reader of the DOS output path, as an ANSI console
// driver sees the bytes: ESC [ parameters final. A pure state machine; the
// screen applies what it yields.
#pragma once

#include <array>
#include <cstdint>

struct AnsiCommand {
  // Char: an ordinary output byte (controls included); Sequence: a whole
  // escape sequence, with its final byte in Byte.
  enum class Kind : uint8_t { Char, Sequence };
  Kind What = Kind::Char;
  uint8_t Byte = 0;
  bool Private = false;  // a '<' '=' '>' '?' marker or an intermediate: not ours
  int Count = 0;
  // -1 for an empty parameter in the middle ("1;;5"); an empty last one is
  // left out, so "5;" is the single parameter 5.
  std::array<int, 16> Params{};

  int Param(int i, int fallback) const { return i < Count && Params[i] > 0 ? Params[i] : fallback; }
};

struct AnsiOutput {
  int Count = 0;
  std::array<AnsiCommand, 2> Commands;
};

class AnsiParser {
 public:
  // One byte in; what to do now. An ESC followed by anything but '[' shows
  // both bytes, so up to two commands come out.
  AnsiOutput Feed(uint8_t byte);
  // Outside a sequence a byte other than ESC is one character, shown as it
  // is: Feed would give it back alone.
  bool PassesPlain(uint8_t byte) const { return state_ == State::Ground && byte != 0x1B; }
  // Inside a sequence a digit or a separator only moves the parser on: true
  // when `byte` was one (taken in, as Feed would, with nothing to do).
  bool TakesParameterByte(uint8_t byte);
  void Reset() { *this = AnsiParser(); }

 private:
  enum class State : uint8_t { Ground, Escape, Sequence };
  enum class Empty { Counted, Dropped };
  void StartSequence();
  void EndParameter(Empty empty);

  State state_ = State::Ground;
  AnsiCommand seq_;
  bool has_digits_ = false;
  int value_ = 0;
};
