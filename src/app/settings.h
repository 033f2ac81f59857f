// The door's own rows of the table of settings, and their values in force.
#pragma once

#include <cstdint>
#include <string>

#include "app/options.h"
#include "door/dropfile_formats.h"
#include "platform/config/settings.h"

enum class LogChoice { Default, None, StandardError, Syslog, File };

struct DoorSettingsRecord {
  NameSource NamesFrom = NameSource::Alias;  // ZORBELIX_NAME_FROM
  TimeUnit TimeLeftUnit = TimeUnit::Auto;    // ZORBELIX_TIME_UNIT
  int16_t GuestMinutes = 30;                 // ZORBELIX_GUEST_MINUTES
  LogChoice Log = LogChoice::Default;        // ZORBELIX_LOG
  std::string LogPath;
  // --data or ZORBELIX_DATA: where ZORBELIX.DAT and the bulletins are when
  // the current folder has no ZORBELIX.DAT; empty: nowhere else.
  std::string DataFolder;
  std::string DataFolderOrigin;  // how a message names it
};

extern DoorSettingsRecord DoorSettings;

// The door's rows (ZORBELIX_BBS_NAME into DoorState, the rest into
// DoorSettings) and the league's (into LeagueSettings).
void RegisterDoorSettings();

// Every row of the table, the platform's and the door's, from the command
// line (--data is ZORBELIX_DATA), the environment and the config file.
SettingsResult LoadDoorSettings(const DoorOptions& options);

// How a message names a setting in force: by the place it came from, such
// as "--data DIR", "ZORBELIX_LOG=FILE" or "FILE:LINE: [door] log = FILE".
std::string SettingInForceText(const std::string& name);

void ResetDoorSettings();
