// Code page 437 for a screen or stream that only shows ASCII: one printable
// ASCII character in place of each byte, so that a line keeps its width.
#pragma once

#include <cstdint>

// Box lines become + - |, blocks and shades #, accented letters their base
// letter, the rest a look-alike; 20h-7Eh stay as they are.
char Cp437Ascii(uint8_t byte);
