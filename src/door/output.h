// Door text output: every text goes to the caller (remote mode) and to the
// local screen, character by character in the same order.
#pragma once

#include <cstdint>

#include "platform/runtime/pstring.h"

// 8-bit colour index: 0 plain, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 yellow, 7 white.
using ColourCode = uint8_t;

void DoorWrite(const PString& text);
void DoorWriteLn(const PString& text);
void DoorNewLine();
void WriteColour(const PString& text, ColourCode colour, uint8_t blink);
void WriteColourLn(const PString& text, ColourCode colour, uint8_t blink);
void WriteRemoteChar(uint8_t c);
void WriteLocalChar(uint8_t c);
