// DOS path handling and the run-time's upper-casing.
#pragma once

#include <cstdint>

#include "platform/runtime/pstring.h"

struct DosPathParts {
  PString Directory;  // up to and including the last '\', '/' or ':'
  PString Name;       // what follows, up to the first '.'
  PString Extension;  // the rest, from that '.'
};

DosPathParts SplitDosPath(const PString& path);

// Upper case of a-z only; every other byte is left as it is.
inline uint8_t UpCase(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}
PString UpperCase(const PString& text);
