// The terminal's terminfo entry, read through libtinfo: what the painter
// needs of it and nothing of curses' screens and windows.
#pragma once

#include <string>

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

}  // namespace console_detail
