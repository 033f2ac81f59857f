// The terminal's terminfo entry, read through libtinfo: what the painter
// needs of it and nothing of curses' screens and windows.
#pragma once

#include <string>

#include "platform/console/screen_paint.h"

namespace console_detail {

// Loads the entry for `term` on descriptor `fd`; false when there is none.
bool TerminfoLoad(const char* term, int fd);
void TerminfoUnload();
// A string capability without its padding ($<...>), empty when absent.
std::string TerminfoString(const char* name);
int TerminfoNumber(const char* name);  // -1 when absent
bool TerminfoFlag(const char* name);
// A parameterized capability with its parameters put in.
std::string TerminfoExpand(const std::string& cap, int a, int b);
// What the painter uses of the loaded entry. Colours are taken where the
// entry has eight or more with setaf and setab: sixteen foregrounds where it
// has sixteen colours and more than 128 pairs, eight (and bold) otherwise.
PaintCaps TerminfoPaintCaps();

}  // namespace console_detail
