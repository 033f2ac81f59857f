// What the sysop's side can show of code page 437: Unicode glyphs where the
// locale's character set is UTF-8, ASCII stand-ins where it is anything else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class Charset { Unicode, Ascii };

// Takes the locale from the environment and decides from its character set.
// Numbers stay in the C locale's form whatever the environment says.
Charset ChooseCharsetFromLocale();
Charset ActiveCharset();
void UseCharset(Charset charset);
// Back to the C locale and Unicode, as at power-on.
void ResetCharset();

// The character shown for a byte, in the active character set or in another.
char32_t ShownGlyph(uint8_t byte);
char32_t GlyphIn(Charset charset, uint8_t byte);
// CP437 text as the sysop's side shows it (UTF-8 or ASCII).
void AppendShown(std::string& out, std::string_view cp437);
void AppendShownIn(Charset charset, std::string& out, std::string_view cp437);
