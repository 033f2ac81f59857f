// The plain renderer in a child process, writing to a pipe: what the screen
// gets, as the stream of lines that comes out.
#include "platform/console/plain.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "child_process.h"
#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/console/console_fixture.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"

namespace {

void StartPlain(const char* locale) {
  ConsolePowerOn(locale);
  Config().Screen = ScreenSetting::Plain;
  ConsoleStart();
  if (ActiveRenderer() != ConsoleRenderer::Plain) _exit(90);
}

// A status row drawn as a program draws one: a window on row 25, then the
// window back on rows 1-24.
void DrawStatus(const char* text) {
  int column = CursorColumn(), row = CursorRow();
  ConsoleWindow(1, 25, 80, 25);
  ConsoleClearWindow();
  ConsoleWrite(text);
  ConsoleWindow(1, 1, 80, 24);
  PlaceCursor(column, row);
}

// Text through DOS output that keeps row 25 out of the scroll: a line feed on
// the window's last row scrolls the window, then comes back up a row so that
// the line feed itself lands on row 24 again.
void WriteAboveTheStatus(const std::string& text) {
  for (char c : text) {
    if (c == '\n' && CursorRow() == 24) {
      ConsoleLineEnd();
      PlaceCursor(1, 23);
    }
    ConsoleDosOutput(static_cast<uint8_t>(c));
  }
}

std::string Lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "line %02d\r\n", i);
    text += line;
  }
  return text;
}

std::string Numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "line %02d\n", i);
    text += line;
  }
  return text;
}

TEST(PlainTest, WhatIsWrittenComesOutAsLinesOnce) {
  struct Case {
    const char* Name;
    const char* Locale;
    void (*Body)();
    std::string Expected;
  };
  const Case cases[] = {
      {"colours dropped, blank lines kept", "C.UTF-8",
       [] { Dos("\x1b[1;33mfirst\x1b[0m\r\n\r\n\x1b[5;mse\x1b[31mcond\r\n"); },
       "first\n\nsecond\n"},
      {"more lines than the screen holds", "C.UTF-8", [] { Dos(Lines(1, 30)); }, Numbered(1, 30)},
      {"scrolling above a status row", "C.UTF-8",
       [] {
         Dos("\r\n");
         DrawStatus("User: Local Usage");
         WriteAboveTheStatus(Lines(1, 30));
       },
       "\nUser: Local Usage\n" + Numbered(1, 30)},
      {"the status row again only when it changes", "C.UTF-8",
       [] {
         DrawStatus("Baud: N/A");
         WriteAboveTheStatus("one\r\n");
         DrawStatus("Baud: N/A");
         WriteAboveTheStatus("two\r\n");
         ConsoleFlush();
         DrawStatus("Baud: 2400");
         WriteAboveTheStatus("three\r\n");
       },
       "Baud: N/A\none\ntwo\nBaud: 2400\nthree\n"},
      {"a prompt is out before its answer", "C.UTF-8",
       [] {
         Dos("Enter Answer: ");
         ConsoleFlush();
         (void)!write(STDOUT_FILENO, "|", 1);
         Dos("2\r\nYou are right!\r\n");
       },
       "Enter Answer:| 2\nYou are right!\n"},
      {"a line wider than the screen", "C.UTF-8", [] { Dos(std::string(85, 'x') + "\r\n"); },
       std::string(80, 'x') + "\n" + std::string(5, 'x') + "\n"},
      {"overwritten after a carriage return", "C.UTF-8", [] { Dos("abcdef\rXY\r\n"); }, "XYcdef\n"},
      {"the window service's lines", "C.UTF-8",
       [] {
         ConsoleWriteLn("I/O error 5 (reading ZORBELIX.DAT)");
         Dos("after\r\n");
       },
       "I/O error 5 (reading ZORBELIX.DAT)\nafter\n"},
      {"glyphs, never control bytes", "C.UTF-8",
       [] {
         Dos("\xC9\xCD\xBB \x01 a\x1b"
             "b\r\n");
       },
       "\u2554\u2550\u2557 \u263a a\u2190b\n"},
      {"ASCII where the locale is not UTF-8", "C",
       [] { Dos("\xC9\xCD\xBB\r\n\xBA\xB0\xDB\xBA\r\n\x82t\x82\r\n"); }, "+-+\n|##|\nete\n"},
  };
  for (const Case& c : cases) {
    ChildOutput out = RunCapturingOutput([&c] {
      StartPlain(c.Locale);
      c.Body();
      ConsoleShutdown();
      _exit(0);
    });
    ASSERT_FALSE(out.TimedOut) << c.Name;
    EXPECT_EQ(out.ExitCode(), 0) << c.Name;
    EXPECT_EQ(out.Text, c.Expected) << c.Name;
  }
}

}  // namespace
