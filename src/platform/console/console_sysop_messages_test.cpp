// Messages for the sysop in a child whose standard output and error share
// one pipe, so that the order of the game's text and the messages shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "child_process.h"
#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/console/console_fixture.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"
#include "platform/sysop/sysop_messages.h"

namespace {

void PowerOn(const char* locale) {
  ConsolePowerOn(locale);
  SetHaltMode(HaltMode::Exit);
}

TEST(SysopMessageTest, NeverOverTheGame) {
  struct Case {
    const char* Name;
    const char* Locale;
    void (*Body)();
    const char* Expected;
  };
  const Case cases[] = {
      {"held until the screen has ended, each once", "C.UTF-8",
       [] {
         Config().Screen = ScreenSetting::Plain;
         ConsoleStart();
         Dos("game\r\n");
         SysopMessage("first");
         ConsoleFlush();
         Dos("more\r\n");
         SysopMessage("second");
         SysopMessage("first");
         Halt(0);
       },
       "game\nmore\nfirst\nsecond\n"},
      {"at once when nothing is drawn", "C.UTF-8",
       [] {
         Config().Screen = ScreenSetting::None;
         ConsoleStart();
         SysopMessage("first");
         (void)!write(STDOUT_FILENO, "|", 1);
         SysopMessage("second");
         SysopMessage("first");
         Halt(0);
       },
       "first\n|second\n"},
      {"at once before the screen starts", "C.UTF-8",
       [] {
         SysopMessage("early");
         Config().Screen = ScreenSetting::Plain;
         ConsoleStart();
         Dos("game\r\n");
         Halt(0);
       },
       "early\ngame\n"},
      {"in the locale's characters", "C",
       [] {
         Config().Screen = ScreenSetting::Plain;
         ConsoleStart();
         SysopMessage("\xC9\xCD drive C: is not mapped \x82");
         Halt(0);
       },
       "+- drive C: is not mapped e\n"},
  };
  for (const Case& c : cases) {
    ChildOutput out = RunCapturingOutput([&c] {
      PowerOn(c.Locale);
      c.Body();
    });
    ASSERT_FALSE(out.TimedOut) << c.Name;
    EXPECT_EQ(out.ExitCode(), 0) << c.Name;
    EXPECT_EQ(out.Text, c.Expected) << c.Name;
  }
}

}  // namespace
