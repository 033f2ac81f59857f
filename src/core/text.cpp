#include "core/text.h"

#include <cstdio>

#include "platform/runtime/number.h"

PString IntText(int32_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", static_cast<int>(n));
  return PString(buf);
}

PString PadRight(const PString& text, uint8_t width) {
  PString out = text;
  if (text.size() <= width)
    for (std::size_t i = text.size(); i <= width; ++i) out += ' ';
  return out;
}

PString ZeroPad2(const PString& text) {
  PString out = text;
  while (out.size() < 2) out = '0' + out;
  return out;
}

PString TrimSpaces(const PString& text) {
  std::string_view v = text.view();
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  return PString(v);
}

int32_t TextToLong(const PString& text) { return TextToNumber(text.view()).value_or(0); }
