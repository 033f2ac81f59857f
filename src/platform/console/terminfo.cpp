#include "platform/console/terminfo.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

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

// The terminfo reader reads an entry into a buffer of some 32 KiB on the
// stack. Those pages, below the frames in use, would stay with every node
// for the whole visit: they go back to the system, and a deeper call later
// gets fresh ones as it would have before.
[[gnu::noinline]] void ReleaseStackBelowHere() {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  // A page is kept below this frame for the calls this one makes.
  uintptr_t top = (here & ~(page - 1)) - page;
  constexpr uintptr_t kReleased = 64 * 1024;
  if (top <= kReleased) return;
  madvise(reinterpret_cast<void*>(top - kReleased), kReleased, MADV_DONTNEED);
}
}  // namespace

bool TerminfoLoad(const char* term, int fd) {
  TerminfoUnload();
  int error = 0;
  bool loaded = setupterm(term, fd, &error) == 0 && error == 1;
  ReleaseStackBelowHere();
  if (!loaded) return false;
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

PaintCaps TerminfoPaintCaps() {
  PaintCaps caps;
  caps.CursorAddress = ParamCap(TerminfoString("cup"), 2, TerminfoExpand);
  caps.ColumnAddress = ParamCap(TerminfoString("hpa"), 1, TerminfoExpand);
  caps.RowAddress = ParamCap(TerminfoString("vpa"), 1, TerminfoExpand);
  caps.ParmRight = ParamCap(TerminfoString("cuf"), 1, TerminfoExpand);
  caps.ChangeScrollRegion = ParamCap(TerminfoString("csr"), 2, TerminfoExpand);
  caps.ParmScrollForward = ParamCap(TerminfoString("indn"), 1, TerminfoExpand);
  caps.CarriageReturn = TerminfoString("cr");
  caps.CursorDown = TerminfoString("cud1");
  caps.ClearScreen = TerminfoString("clear");
  if (caps.ClearScreen.empty()) caps.ClearScreen = TerminfoExpand(TerminfoString("cup"), 0, 0);
  caps.ClearToEndOfLine = TerminfoString("el");
  caps.ScrollForward = TerminfoString("ind");
  caps.ExitAttributes = TerminfoString("sgr0");
  caps.EnterBold = TerminfoString("bold");
  caps.EnterBlink = TerminfoString("blink");
  caps.EnterReverse = TerminfoString("rev");
  caps.BackColourErase = TerminfoFlag("bce");
  caps.AutoMarginNoGlitch = !TerminfoFlag("am") || TerminfoFlag("xenl");
  caps.InsertCharacter = TerminfoString("ich1");
  if (caps.InsertCharacter.empty() && !TerminfoString("ich").empty())
    caps.InsertCharacter = TerminfoExpand(TerminfoString("ich"), 1, 0);
  caps.EnterInsertMode = TerminfoString("smir");
  caps.ExitInsertMode = TerminfoString("rmir");
  int colours = TerminfoNumber("colors"), pairs = TerminfoNumber("pairs");
  std::string setaf = TerminfoString("setaf"), setab = TerminfoString("setab");
  caps.Colour = colours >= 8 && pairs > 0 && !setaf.empty() && !setab.empty();
  if (caps.Colour) {
    int foregrounds = colours >= 16 && pairs > 16 * 8 ? 16 : 8;
    for (int c = 0; c < foregrounds; ++c) caps.SetForeground[c] = TerminfoExpand(setaf, c, 0);
    for (int c = 0; c < 8; ++c) caps.SetBackground[c] = TerminfoExpand(setab, c, 0);
  }
  return caps;
}

}  // namespace console_detail
