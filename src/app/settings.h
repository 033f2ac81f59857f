// The door's own settings, read in one place: the environment (the README
// lists each) and the command line's --data.
#pragma once

#include <cstdint>
#include <string>

#include "app/options.h"
#include "door/dropfile_formats.h"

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

// Reads every setting (ZORBELIX_BBS_NAME into DoorState); the first that
// cannot be used is the result, as one line for the sysop, and the door
// ends with 1 on it.
std::string LoadDoorSettings(const DoorOptions& options);

void ResetDoorSettings();
