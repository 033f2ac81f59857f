#include "platform/screen/charset.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "platform/runtime/cp437.h"
#include "platform/runtime/cp437_ascii.h"

namespace {
Charset g_charset = Charset::Unicode;
}  // namespace

Charset ChooseCharsetFromLocale() {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  const char* codeset = nl_langinfo(CODESET);
  bool utf8 = codeset != nullptr &&
              (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  g_charset = utf8 ? Charset::Unicode : Charset::Ascii;
  return g_charset;
}

Charset ActiveCharset() { return g_charset; }
void UseCharset(Charset charset) { g_charset = charset; }

void ResetCharset() {
  std::setlocale(LC_ALL, "C");
  g_charset = Charset::Unicode;
}

char32_t GlyphIn(Charset charset, uint8_t byte) {
  if (charset == Charset::Ascii) return static_cast<char32_t>(Cp437Ascii(byte));
  return Cp437Glyph(byte);
}

char32_t ShownGlyph(uint8_t byte) { return GlyphIn(g_charset, byte); }

void AppendShownIn(Charset charset, std::string& out, std::string_view cp437) {
  for (char c : cp437) AppendUtf8(out, GlyphIn(charset, static_cast<uint8_t>(c)));
}

void AppendShown(std::string& out, std::string_view cp437) { AppendShownIn(g_charset, out, cp437); }
