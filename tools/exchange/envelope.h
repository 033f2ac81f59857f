// The checked envelope of every file the league writes: a first line naming
// what it holds, its version, the length of the body that follows and the
// body's CRC-32, then exactly that body. A file cut short, with a byte
// changed or of another kind is known before its body is read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The decimal number that is the whole of `text` (digits only, no sign),
// within `most`.
bool ReadDecimal(std::string_view text, uint64_t most, uint64_t& value);

// CRC-32 as zlib and the ZIP format compute it.
uint32_t Crc32(std::string_view bytes);

// "KIND VERSION LENGTH CRC\n" and the body.
std::string Seal(std::string_view kind, int version, std::string_view body);

// Finds the body of the envelope at the start of `bytes`; `size` is the
// envelope's whole length (bytes after it are left to the caller). Empty
// when it is whole and sound, else why not, in words for the sysop's log.
std::string OpenEnvelope(std::string_view bytes, std::string_view kind, int version,
                         std::size_t most_bytes, std::string_view& body, std::size_t& size);
