#include "power_on.h"

#include "app/door_log.h"
#include "app/handover.h"
#include "app/program.h"
#include "app/settings.h"
#include "app/watch.h"
#include "core/door_state.h"
#include "core/sysop.h"
#include "game/questionfile.h"
#include "league/league_list.h"
#include "platform/config/config.h"
#include "platform/config/settings.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/pc/com_lines.h"
#include "platform/pc/machine.h"
#include "platform/runtime/crash.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/host_write.h"
#include "platform/runtime/random.h"
#include "platform/textfile/textfile.h"
#include "serial/serial.h"
#include "sharedfile/sharedfile.h"
#include "topten/topten.h"

namespace fixture {

DosDateTime Noon() {
  DosDateTime t;
  t.Year = 2026;
  t.Month = 12;
  t.Day = 22;
  t.DayOfWeek = 2;
  t.Hour = 12;
  t.Minute = 0;
  t.Second = 0;
  t.Hundredths = 50;
  return t;
}

// The order matters: the settings first, since the console and the board are
// built from them; the events before the board, which hooks into them.
void PowerOnReset(SettingsTable table) {
  ResetConfig();
  Config().Screen = ScreenSetting::None;
  ResetEvents();
  ResetHostWrites();
  ResetExitChain();
  ResetCrashChain();
  SetHaltMode(HaltMode::Throw);
  ResetConsole();
  ResetDos();
  ResetTextFiles();
  ResetSharedFiles();
  ResetDoorState();
  ResetSysop();
  ResetDoorSettings();
  ResetHandOver();
  ResetDoorLog();
  ResetProgram();
  ResetWatcher();
  // The table of settings as the door registers it, nothing loaded.
  if (table == SettingsTable::Registered || SettingRows().empty()) {
    ResetSettings();
    RegisterPlatformSettings();
    RegisterDoorSettings();
  }
  ResetCurrentQuestion();
  ResetTopTen();
  ResetLeagueList();
  ClockUseVirtual(Noon());
  ResetComLines();
  ResetBoard();
  SerialDriverInit();
  RandomSeed(1);
}

void PowerOff() {
  ResetComLines();
  ResetBoard();
  ResetDos();
  ResetEvents();
  ClockUseHost();
}

}  // namespace fixture
