// Door text output: every text goes to the caller (remote mode) and to the
// local screen, character by character in the same order.
#pragma once

#include <cstdint>

#include "platform/runtime/pstring.h"

// 8-bit colour index: 0 plain, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 yellow, 7 white. Above 7 the text goes out without a colour of its own.
using ColourCode = uint8_t;
namespace Colour {
constexpr ColourCode Plain = 0;
constexpr ColourCode Blue = 1;
constexpr ColourCode Green = 2;
constexpr ColourCode Cyan = 3;
constexpr ColourCode Red = 4;
constexpr ColourCode Magenta = 5;
constexpr ColourCode Yellow = 6;
constexpr ColourCode White = 7;
}  // namespace Colour

enum class Blink : uint8_t { Off, On };

void DoorWrite(const PString& text);
void DoorWriteLn(const PString& text);
void DoorNewLine();
void WriteColour(const PString& text, ColourCode colour, Blink blink);
void WriteColourLn(const PString& text, ColourCode colour, Blink blink);
// A prompt: WriteColour's text, not blinking, with the type-ahead flushed
// (FlushInput) once its last visible character is handed over, before the
// colour reset that follows it, so that a key typed when it is seen is kept.
// The wait that follows flushes nothing more.
void WritePrompt(const PString& text, ColourCode colour);
void WriteRemoteChar(uint8_t c);
void WriteLocalChar(uint8_t c);
