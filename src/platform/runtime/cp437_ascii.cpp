#include "platform/runtime/cp437_ascii.h"

namespace {
// 00h-1Fh: the PC's glyphs for the control bytes.
constexpr char kLow[33] = " oov****#o#o+dd*><|!PS_|^v><L-^v";

// 80h-FFh.
constexpr char kHigh[129] =
    "CueaaaaceeeiiiAA"   // 80h  Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "EaAooouuyOUcLYPf"   // 90h  É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "aiounNao?--%%!<>"   // A0h  á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "###|++++++|+++++"   // B0h  ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    "++++-++++++++-++"   // C0h  └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    "+++++++++++#####"   // D0h  ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    "aBGpSsutFOOd8fen"   // E0h  α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    "=+><()/~o..vn2# ";  // F0h  ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ nbsp
}  // namespace

char Cp437Ascii(uint8_t byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte == 0x7F) return '^';  // the house
  if (byte < 0x80) return static_cast<char>(byte);
  return kHigh[byte - 0x80];
}
