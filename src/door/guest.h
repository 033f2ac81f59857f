// A guest with no drop file (inetd, a public telnet server): the name is
// asked on the line.
#pragma once

#include "platform/runtime/pstring.h"

constexpr std::size_t GuestNameLength = 25;

// Asks "What is your name?" until the caller types 1-25 printable characters
// and Enter (blanks around the name dropped, control characters refused,
// Backspace erasing); the keys are echoed as typed. Empty when no name has
// come 45 seconds after the prompt was first shown, whatever was typed, or
// after three empty answers.
PString AskGuestName();
