#include "platform/line/utf8_line.h"

#include <string>

#include "platform/runtime/cp437.h"

namespace {
constexpr uint8_t kUnknown = '?';

uint8_t DoorByte(char32_t code) {
  uint8_t byte = kUnknown;
  return UnicodeToCp437(code, byte) ? byte : kUnknown;
}
}  // namespace

void Utf8ToCp437::Feed(uint8_t byte, std::deque<uint8_t>& out) {
  if (needed_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      code_ = code_ << 6 | (byte & 0x3F);
      if (--needed_ == 0) {
        bool valid = code_ >= least_ && code_ <= 0x10FFFF && (code_ < 0xD800 || code_ > 0xDFFF);
        out.push_back(valid ? DoorByte(code_) : kUnknown);
      }
      return;
    }
    // Cut short: what came so far is one unknown character; this byte
    // starts afresh.
    needed_ = 0;
    out.push_back(kUnknown);
  }
  if (byte < 0x80) {
    out.push_back(byte);
  } else if ((byte & 0xE0) == 0xC0) {
    code_ = byte & 0x1F;
    needed_ = 1;
    least_ = 0x80;
  } else if ((byte & 0xF0) == 0xE0) {
    code_ = byte & 0x0F;
    needed_ = 2;
    least_ = 0x800;
  } else if ((byte & 0xF8) == 0xF0) {
    code_ = byte & 0x07;
    needed_ = 3;
    least_ = 0x10000;
  } else {
    out.push_back(kUnknown);
  }
}

bool Utf8Line::Receive(uint8_t& byte) {
  uint8_t in;
  while (ready_.empty() && below_.Receive(in)) decoder_.Feed(in, ready_);
  if (ready_.empty()) return false;
  byte = ready_.front();
  ready_.pop_front();
  return true;
}

void Utf8Line::Send(uint8_t byte) {
  if (byte < 0x80) {
    below_.Send(byte);
    return;
  }
  std::string utf8;
  AppendUtf8(utf8, Cp437Glyph(byte));
  for (char c : utf8) below_.Send(static_cast<uint8_t>(c));
}
