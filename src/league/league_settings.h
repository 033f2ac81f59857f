// The league's rows of the table of settings, all in the config file's
// [league] section, and their values in force. The door reads only
// show_at_end; zorbelix-league reads them all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "league/ftn_address.h"

inline constexpr std::size_t MostTagLength = 8;
inline constexpr std::size_t MostLeagueNameLength = 30;

enum class LeagueRole { Member, Hub };
// binkd's Binkley-style outbound, or a plain folder per peer that something
// else carries.
enum class LeagueTransport { Binkd, Folders };
enum class LeagueAtEnd { Off, Shown };

struct LeagueMember {
  std::string Tag;
  FtnAddress Address;
};

struct LeagueSettingsRecord {
  std::string Name;  // the league's; empty: not in a league
  std::string Tag;   // this board's, upper case; empty: a hub without a board
  FtnAddress Address;
  bool AddressGiven = false;
  LeagueRole Role = LeagueRole::Member;
  FtnAddress HubAddress;
  bool HubAddressGiven = false;
  std::vector<LeagueMember> Members;  // on a hub
  LeagueTransport Transport = LeagueTransport::Binkd;
  std::string Outbound, Inbound, Folder;  // host folders, each ending in '/'
  std::string DisplayPath;                // the /P the BBS gives the door
  LeagueAtEnd AtEnd = LeagueAtEnd::Off;
};

extern LeagueSettingsRecord LeagueSettings;

void RegisterLeagueSettings();

// Empty when `tag` may be a board's tag (1 to 8 letters and digits), else why
// not.
std::string TagProblem(std::string_view tag);
// Empty when `name` may be the league's name (1 to 30 printable ASCII
// characters, no blank at either end), else why not.
std::string LeagueNameProblem(std::string_view name);

void ResetLeagueSettings();
