#include "platform/console/console.h"

#include <gtest/gtest.h>

#include "platform/console/console_fixture.h"
#include "platform/screen/power_on_screen_fixture.h"

namespace {

using ConsoleResetTest = ConsoleTest;

// The console's reset takes what it stands on to power-on too: the screen
// beneath it, the keyboard and the renderer.
TEST_F(ConsoleResetTest, ResetGivesPowerOnState) {
  SetTextAttribute(0x4E);
  ConsoleWindow(5, 5, 20, 10);
  ConsoleWrite("dirty");
  SetBreakCheck(false);
  PushKeys("k");
  ResetConsole();
  ExpectScreenAtPowerOn();
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(ActiveRenderer(), ConsoleRenderer::Headless);
}

}  // namespace
