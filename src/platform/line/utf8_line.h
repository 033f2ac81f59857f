// A caller whose terminal speaks UTF-8 instead of code page 437: the door's
// bytes 80h-FFh go out as the UTF-8 of their glyphs, and UTF-8 from the
// caller comes in as code page 437 ("?" where it has no such character).
// Bytes below 80h pass both ways, so ANSI sequences and control keys are
// untouched.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/line/line.h"

// Decodes UTF-8 a byte at a time; a bad or unfinished sequence becomes "?".
class Utf8ToCp437 {
 public:
  // Appends the bytes for the door that this byte completes (0, 1 or 2: a
  // broken sequence gives "?" and the byte is read again).
  void Feed(uint8_t byte, std::deque<uint8_t>& out);

 private:
  char32_t code_ = 0;
  int needed_ = 0;      // continuation bytes still to come
  char32_t least_ = 0;  // the smallest code point of this length
};

class Utf8Line : public PassThroughLine {
 public:
  explicit Utf8Line(Line& below) : PassThroughLine(below) {}

  bool Receive(uint8_t& byte) override;
  void Send(uint8_t byte) override;

 private:
  Utf8ToCp437 decoder_;
  std::deque<uint8_t> ready_;
};
