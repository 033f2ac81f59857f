#include "platform/console/terminfo.h"

// The capability names only; term.h's macros for them are not wanted.
#if __has_include(<ncursesw/term.h>)
#include <ncursesw/term.h>
#else
#include <term.h>
#endif

namespace console_detail {
namespace {
TERMINAL* g_loaded = nullptr;

// Padding is for terminals that needed time to act; an emulator never does.
std::string WithoutPadding(const char* s) {
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end != '\0' && *end != '>') ++end;
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}
}  // namespace

bool TerminfoLoad(const char* term, int fd) {
  TerminfoUnload();
  int error = 0;
  if (setupterm(term, fd, &error) != 0 || error != 1) return false;
  g_loaded = cur_term;
  return true;
}

void TerminfoUnload() {
  if (g_loaded == nullptr) return;
  del_curterm(g_loaded);
  g_loaded = nullptr;
}

std::string TerminfoString(const char* name) {
  if (g_loaded == nullptr) return std::string();
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return std::string();
  return WithoutPadding(s);
}

int TerminfoNumber(const char* name) {
  if (g_loaded == nullptr) return -1;
  int n = tigetnum(name);
  return n < 0 ? -1 : n;
}

bool TerminfoFlag(const char* name) { return g_loaded != nullptr && tigetflag(name) > 0; }

std::string TerminfoExpand(const std::string& cap, int a, int b) {
  if (g_loaded == nullptr || cap.empty()) return std::string();
  char* s = tiparm(cap.c_str(), a, b);
  return s == nullptr ? std::string() : WithoutPadding(s);
}

}  // namespace console_detail
