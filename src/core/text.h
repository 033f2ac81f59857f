// The door's small text helpers, shared by every floor above this one.
#pragma once

#include <cstdint>

#include "platform/runtime/pstring.h"

// Decimal, with a minus sign when negative.
PString IntText(int32_t n);
// The text followed by blanks up to width + 1 characters; a longer text is
// left as it is.
PString PadRight(const PString& text, uint8_t width);
// At least two characters, with leading zeroes.
PString ZeroPad2(const PString& text);
// Without blanks at either end; other white space is kept.
PString TrimSpaces(const PString& text);
// The number a text holds, or 0 when it holds none.
int32_t TextToLong(const PString& text);
