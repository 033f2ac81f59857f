#include "platform/console/key_decoder.h"

#include <array>
#include <cstring>
#include <optional>

#include "platform/runtime/cp437.h"

namespace {
constexpr uint8_t kEsc = 0x1B;
constexpr std::size_t kMaxParams = 16;

// Modifier bits as an xterm modifier parameter carries them (value - 1).
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

enum class Key : uint8_t {
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  Ins,
  Del,
  BackTab,
  None  // a character, not a key
};

struct ScanCodes {
  uint8_t Plain, Shift, Ctrl, Alt;
};

// The PC's scan codes; Shift with the grey keys gives their plain codes.
constexpr std::array<ScanCodes, 23> kScan = {{
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
    {0x0F, 0x0F, 0x94, 0xA5},  // Shift+Tab
}};

// Alt with a letter: the scan code of the letter's key.
constexpr uint8_t kAltLetter[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                    0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr uint8_t kAltDigitOne = 0x78;  // Alt+1 .. Alt+9, then Alt+0 at 81h
constexpr uint8_t kAltO = 0x18;
constexpr uint8_t kAltLeftBracket = 0x1A;
constexpr uint8_t kCtrlTwo = 0x03;

void Extended(std::string& keys, uint8_t scan) {
  keys += '\0';
  keys += static_cast<char>(scan);
}

void EmitKey(std::string& keys, Key key, int mods) {
  const ScanCodes& s = kScan[static_cast<int>(key)];
  // The BIOS looks at Alt first, then Ctrl, then Shift.
  if (mods & (kAlt | kMeta))
    Extended(keys, s.Alt);
  else if (mods & kCtrl)
    Extended(keys, s.Ctrl);
  else if (mods & kShift)
    Extended(keys, s.Shift);
  else
    Extended(keys, s.Plain);
}

struct KeyAndMods {
  Key Which;
  int Mods;
};

Key FunctionKey(int n) { return static_cast<Key>(static_cast<int>(Key::F1) + n - 1); }

// ESC [ n ~ (and rxvt's ^ $ @): which key the number names.
std::optional<KeyAndMods> NumberedKey(int n, uint8_t final_byte, KeyDialect dialect) {
  switch (n) {
    case 1:
    case 7:
      return KeyAndMods{Key::Home, 0};
    case 2:
      return KeyAndMods{Key::Ins, 0};
    case 3:
      return KeyAndMods{Key::Del, 0};
    case 4:
    case 8:
      return KeyAndMods{Key::End, 0};
    case 5:
      return KeyAndMods{Key::PgUp, 0};
    case 6:
      return KeyAndMods{Key::PgDn, 0};
    default:
      break;
  }
  if (n >= 11 && n <= 15) return KeyAndMods{FunctionKey(n - 10), 0};
  if (n >= 17 && n <= 21) return KeyAndMods{FunctionKey(n - 11), 0};
  // The numbers past F10 in order: 23 24 25 26 28 29 31 32 33 34.
  static constexpr int kUpper[] = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  int index = -1;
  for (int i = 0; i < 10; ++i)
    if (kUpper[i] == n) index = i;
  if (index < 0) return std::nullopt;
  if (dialect == KeyDialect::Rxvt) {
    // rxvt marks modifiers on F11 and F12 by the final byte, so 23^ and 24$
    // are those keys; with ~ the numbers are the shifted F1-F10.
    if (final_byte != '~' && index < 2) return KeyAndMods{FunctionKey(11 + index), 0};
    return KeyAndMods{FunctionKey(1 + index), kShift};
  }
  if (index < 2) return KeyAndMods{FunctionKey(11 + index), 0};
  return KeyAndMods{FunctionKey(index - 1), kShift};  // F13-F20
}

// Splits "a;b" into numbers; false when there are too many or none can be read.
bool ParseNumbers(const std::string& text, int (&numbers)[2], int& count) {
  count = 0;
  numbers[0] = numbers[1] = 0;
  if (text.empty()) return true;
  int value = 0;
  for (char c : text) {
    if (c == ';') {
      if (count == 1) return false;
      numbers[count++] = value;
      value = 0;
    } else {
      value = value * 10 + (c - '0');
      if (value > 999) return false;
    }
  }
  numbers[count++] = value;
  return true;
}

int ModsFromParameter(int m) { return m > 1 ? (m - 1) & 0x0F : 0; }

enum class Introducer : uint8_t { Csi, Ss3 };  // ESC [ and ESC O

// A sequence that its final byte names: a key, with the modifiers the byte
// itself stands for (rxvt's shifted and controlled arrows) and, where it
// takes them, those of its parameters; or a character of the keypad.
struct FinalByteKey {
  Introducer After;
  uint8_t Final;
  Key Which;
  int Mods;
  bool ParameterMods;
  char Char;
};

constexpr FinalByteKey kFinalByteKeys[] = {
    {Introducer::Csi, 'A', Key::Up, 0, true, 0},
    {Introducer::Csi, 'B', Key::Down, 0, true, 0},
    {Introducer::Csi, 'C', Key::Right, 0, true, 0},
    {Introducer::Csi, 'D', Key::Left, 0, true, 0},
    {Introducer::Csi, 'H', Key::Home, 0, true, 0},
    {Introducer::Csi, 'F', Key::End, 0, true, 0},
    {Introducer::Csi, 'P', Key::F1, 0, true, 0},
    {Introducer::Csi, 'Q', Key::F2, 0, true, 0},
    {Introducer::Csi, 'R', Key::F3, 0, true, 0},
    {Introducer::Csi, 'S', Key::F4, 0, true, 0},
    {Introducer::Csi, 'Z', Key::BackTab, kShift, true, 0},
    {Introducer::Csi, 'a', Key::Up, kShift, true, 0},
    {Introducer::Csi, 'b', Key::Down, kShift, true, 0},
    {Introducer::Csi, 'c', Key::Right, kShift, true, 0},
    {Introducer::Csi, 'd', Key::Left, kShift, true, 0},
    {Introducer::Ss3, 'P', Key::F1, 0, true, 0},
    {Introducer::Ss3, 'Q', Key::F2, 0, true, 0},
    {Introducer::Ss3, 'R', Key::F3, 0, true, 0},
    {Introducer::Ss3, 'S', Key::F4, 0, true, 0},
    {Introducer::Ss3, 'A', Key::Up, 0, true, 0},
    {Introducer::Ss3, 'B', Key::Down, 0, true, 0},
    {Introducer::Ss3, 'C', Key::Right, 0, true, 0},
    {Introducer::Ss3, 'D', Key::Left, 0, true, 0},
    {Introducer::Ss3, 'H', Key::Home, 0, true, 0},
    {Introducer::Ss3, 'F', Key::End, 0, true, 0},
    {Introducer::Ss3, 'a', Key::Up, kCtrl, false, 0},
    {Introducer::Ss3, 'b', Key::Down, kCtrl, false, 0},
    {Introducer::Ss3, 'c', Key::Right, kCtrl, false, 0},
    {Introducer::Ss3, 'd', Key::Left, kCtrl, false, 0},
    {Introducer::Ss3, 'M', Key::None, 0, false, '\r'},  // keypad Enter
    {Introducer::Ss3, 'X', Key::None, 0, false, '='},
};

const FinalByteKey* KeyForFinalByte(Introducer after, uint8_t final_byte) {
  for (const FinalByteKey& entry : kFinalByteKeys)
    if (entry.After == after && entry.Final == final_byte) return &entry;
  return nullptr;
}
}  // namespace

KeyDialect KeyDialectForTerm(const char* term) {
  if (term != nullptr && std::strncmp(term, "rxvt", 4) == 0) return KeyDialect::Rxvt;
  return KeyDialect::Xterm;
}

void KeyDecoder::Ground(uint8_t byte, std::string& keys) {
  state_ = State::Ground;
  if (byte == kEsc) {
    state_ = State::Escape;
  } else if (byte == 0x7F) {
    keys += '\b';
  } else if (byte == 0x00) {
    Extended(keys, kCtrlTwo);  // the PC's Ctrl+2, which is how a terminal sends NUL
  } else if (byte < 0x80) {
    keys += static_cast<char>(byte);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    utf8_length_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    utf8_left_ = utf8_length_ - 1;
    code_ = byte & (byte < 0xE0 ? 0x1F : byte < 0xF0 ? 0x0F : 0x07);
    state_ = State::Utf8;
  }
  // Other 8-bit bytes cannot start UTF-8 and are dropped.
}

void KeyDecoder::Feed(uint8_t byte, std::string& keys) {
  switch (state_) {
    case State::Ground:
      Ground(byte, keys);
      return;

    case State::Escape:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::Csi : State::Ss3;
        params_.clear();
        foreign_ = false;
      } else if (byte == kEsc) {
        keys += static_cast<char>(kEsc);
      } else if ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') {
        Extended(keys, kAltLetter[(byte | 0x20) - 'a']);
        state_ = State::Ground;
      } else if (byte >= '0' && byte <= '9') {
        Extended(keys, static_cast<uint8_t>(byte == '0' ? kAltDigitOne + 9
                                                        : kAltDigitOne + (byte - '1')));
        state_ = State::Ground;
      } else {
        keys += static_cast<char>(kEsc);
        Ground(byte, keys);
      }
      return;

    case State::Csi:
    case State::Ss3:
      if (state_ == State::Csi && params_.empty() && !foreign_ && byte == '[') {
        state_ = State::LinuxFunction;
      } else if ((byte >= '0' && byte <= '9') || byte == ';') {
        if (params_.size() < kMaxParams)
          params_ += static_cast<char>(byte);
        else
          foreign_ = true;
      } else if (state_ == State::Csi && dialect_ == KeyDialect::Rxvt && byte == '$') {
        FinishCsi(byte, keys);
      } else if (byte >= 0x20 && byte <= 0x3F) {
        foreign_ = true;  // private markers, sub-parameters, intermediates
      } else if (byte >= 0x40 && byte <= 0x7E) {
        if (state_ == State::Csi)
          FinishCsi(byte, keys);
        else
          FinishSs3(byte, keys);
      } else {
        // Not part of a sequence: the sequence so far is dropped.
        Ground(byte, keys);
      }
      return;

    case State::LinuxFunction:
      if (byte >= 'A' && byte <= 'E') EmitKey(keys, FunctionKey(byte - 'A' + 1), 0);
      if (byte >= 0x20 && byte <= 0x7E)
        state_ = State::Ground;
      else
        Ground(byte, keys);
      return;

    case State::Utf8:
      if ((byte & 0xC0) != 0x80) {
        Ground(byte, keys);
        return;
      }
      code_ = (code_ << 6) | (byte & 0x3F);
      if (--utf8_left_ > 0) return;
      state_ = State::Ground;
      {
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        bool valid = code_ >= kMin[utf8_length_] && code_ <= 0x10FFFF &&
                     !(code_ >= 0xD800 && code_ <= 0xDFFF);
        uint8_t cp437 = 0;
        if (valid && UnicodeToCp437(code_, cp437)) keys += static_cast<char>(cp437);
      }
      return;
  }
}

void KeyDecoder::FinishCsi(uint8_t final_byte, std::string& keys) {
  state_ = State::Ground;
  int numbers[2];
  int count = 0;
  if (foreign_ || !ParseNumbers(params_, numbers, count)) return;
  int first = count > 0 ? numbers[0] : 1;
  int mods = count > 1 ? ModsFromParameter(numbers[1]) : 0;

  if (const FinalByteKey* entry = KeyForFinalByte(Introducer::Csi, final_byte)) {
    // ESC [ 1 ; m X, or the older ESC [ m X with the modifier alone.
    if (count == 1 && first > 1)
      mods = ModsFromParameter(first);
    else if (first != 1)
      return;
    EmitKey(keys, entry->Which, mods | entry->Mods);
    return;
  }

  int final_mods = 0;
  if (final_byte == '~')
    final_mods = 0;
  else if (dialect_ == KeyDialect::Rxvt && final_byte == '^')
    final_mods = kCtrl;
  else if (dialect_ == KeyDialect::Rxvt && final_byte == '$')
    final_mods = kShift;
  else if (dialect_ == KeyDialect::Rxvt && final_byte == '@')
    final_mods = kCtrl | kShift;
  else
    return;
  if (count == 0) return;
  std::optional<KeyAndMods> key = NumberedKey(first, final_byte, dialect_);
  if (key) EmitKey(keys, key->Which, key->Mods | mods | final_mods);
}

void KeyDecoder::FinishSs3(uint8_t final_byte, std::string& keys) {
  state_ = State::Ground;
  int numbers[2];
  int count = 0;
  if (foreign_ || !ParseNumbers(params_, numbers, count)) return;
  // A modifier, when there is one, is the last number (ESC O 5 P, ESC O 1;5 P).
  int mods = count > 0 ? ModsFromParameter(numbers[count - 1]) : 0;
  if (const FinalByteKey* entry = KeyForFinalByte(Introducer::Ss3, final_byte)) {
    if (entry->Char != 0)
      keys += entry->Char;
    else
      EmitKey(keys, entry->Which, (entry->ParameterMods ? mods : 0) | entry->Mods);
    return;
  }
  // The application keypad: ESC O j .. ESC O y are * + , - . / 0-9.
  if (final_byte >= 'j' && final_byte <= 'y') keys += "*+,-./0123456789"[final_byte - 'j'];
}

void KeyDecoder::Timeout(std::string& keys) {
  bool bare = params_.empty() && !foreign_;
  switch (state_) {
    case State::Escape:
      keys += static_cast<char>(kEsc);
      break;
    // A terminal that sends Alt as an ESC prefix: Alt+Shift+O and Alt+[.
    case State::Ss3:
      if (bare) Extended(keys, kAltO);
      break;
    case State::Csi:
      if (bare) Extended(keys, kAltLeftBracket);
      break;
    default:
      break;
  }
  state_ = State::Ground;
}
