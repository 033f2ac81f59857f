// The terminal's key bytes turned into the PC's: a pure state machine.
//
// Out come the bytes a PC keyboard read gives: a character, or 0 followed by
// the scan code for an extended key. Accepted encodings:
//   function keys  ESC O P..S (F1-F4), ESC [ 11~..15~, 17~..21~, 23~, 24~
//                  (F1-F12), ESC [ [ A..E (Linux console F1-F5),
//                  ESC [ 1;m P..S and ESC [ n;m ~ with an xterm modifier m
//                  (2 Shift, 3 Alt, 5 Ctrl; combinations take Alt before Ctrl
//                  before Shift, as the BIOS does)
//   shifted F-keys Xterm dialect (xterm, VT220, Linux console, screen, tmux):
//                  ESC [ 25~ 26~ 28~ 29~ 31~ 32~ 33~ 34~ are F13-F20, read as
//                  Shift+F1-F8. Rxvt dialect: ESC [ 23~ 24~ 25~ 26~ 28~ 29~
//                  31~ 32~ 33~ 34~ are Shift+F1-F10 (so F11 and F12, which rxvt
//                  sends as the same bytes as Shift+F1 and Shift+F2, read as
//                  those), ESC [ n^ Ctrl, ESC [ n$ Shift, ESC [ n@ Ctrl+Shift.
//   cursor keys    ESC [ A..D, ESC O A..D, ESC [ 1;m A..D, ESC [ a..d (rxvt
//                  Shift), ESC O a..d (rxvt Ctrl); ESC [ H / F, ESC O H / F,
//                  ESC [ 1~ / 4~ / 7~ / 8~ Home and End, 2~ Ins, 3~ Del,
//                  5~ PgUp, 6~ PgDn; ESC [ Z Shift+Tab
//   Alt+letter or digit as ESC and the key (0 + the PC's Alt scan code)
//   characters     printable ASCII as itself, CR 13, LF 10, DEL and BS 8,
//                  controls as themselves (Ctrl-C 3), NUL as Ctrl-2 (0, 03h);
//                  UTF-8 as its code page 437 byte when it has one, else
//                  dropped
// Any other sequence is dropped whole. An ESC that nothing follows is the
// Escape key, once the caller reports the pause through Timeout.
#pragma once

#include <cstdint>
#include <string>

enum class KeyDialect : uint8_t { Xterm, Rxvt };

// The dialect a TERM value implies.
KeyDialect KeyDialectForTerm(const char* term);

class KeyDecoder {
 public:
  explicit KeyDecoder(KeyDialect dialect = KeyDialect::Xterm) : dialect_(dialect) {}

  // One byte from the terminal; completed PC keys are appended to `keys`.
  void Feed(uint8_t byte, std::string& keys);
  // Nothing has followed for a while: a lone ESC is the Escape key, a
  // half-read sequence is dropped.
  void Timeout(std::string& keys);
  // Bytes held back waiting for the rest of a sequence.
  bool Pending() const { return state_ != State::Ground; }

 private:
  enum class State : uint8_t { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8 };
  void Ground(uint8_t byte, std::string& keys);
  void FinishCsi(uint8_t final_byte, std::string& keys);
  void FinishSs3(uint8_t final_byte, std::string& keys);

  KeyDialect dialect_;
  State state_ = State::Ground;
  std::string params_;    // the bytes between ESC [ (or ESC O) and the final
  bool foreign_ = false;  // a private marker or intermediate: not a key
  char32_t code_ = 0;
  int utf8_left_ = 0;
  int utf8_length_ = 0;
};
