// Code page 437: the glyph of every byte, and the way back for printable text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode glyph that a PC text screen shows for the byte (0 shows as blank).
char32_t Cp437Glyph(uint8_t byte);

// The byte for a printable character: 20h-7Eh and 80h-FFh, with a few common
// look-alikes (Greek beta for sharp s, micro sign for mu). No control bytes.
bool UnicodeToCp437(char32_t code, uint8_t& byte);

// UTF-8 of a code point.
void AppendUtf8(std::string& out, char32_t code);
// Decodes one code point from UTF-8 at `pos`, advancing it; U+FFFD on a bad
// sequence (one byte consumed).
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);
