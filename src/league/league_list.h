// The league's top ten: the best ten entries of every board's list, each
// naming its board, ranked as a board's own list is, and its two bulletins
// beside the board's own.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime/pstring.h"
#include "topten/topten.h"

// Room for the entry and its tag within 79 columns.
inline constexpr std::size_t MostEntryLineLength = 69;
inline constexpr const char* LeagueBulletinBase = "ZXLEAGUE";

struct LeagueEntry {
  std::string Id;    // the board's tag, '-' and a number the board gave it
  std::string Tag;   // the board's
  std::string Line;  // as the board's plain bulletin holds it
  friend bool operator==(const LeagueEntry&, const LeagueEntry&) = default;
};

// The best ten of `entries`, which hold each board's list in that board's
// own order: by the percentage each line begins with, equal percentages by
// tag and then in their board's order, so that every board computes the
// same list from the same lists.
std::vector<LeagueEntry> BestTen(std::vector<LeagueEntry> entries);

// An entry as the league's bulletins and screen show it: the board's line,
// two blanks and the board's tag.
PString LeagueLine(const LeagueEntry& entry);
PString LeagueTitle(const std::string& league_name);

// The league's bulletins and their lock, beside the board's own plain
// bulletin (DoorState's names): ZXLEAGUE with the same extension, .CLR,
// .LCK.
PString LeaguePlainBulletinName();
PString LeagueColourBulletinName();
PString LeagueLockName();

// Rewrites both league bulletins for the list (placeholders after its
// entries), under the league's lock, which the caller holds. Returns an
// empty text when the plain one was written, else why not; a colour one
// that cannot be written is told to the sysop.
PString WriteLeagueBulletins(const std::vector<LeagueEntry>& list, const std::string& league_name);

// Whether the league's plain bulletin holds the list as
// WriteLeagueBulletins writes it.
bool LeagueBulletinShows(const std::vector<LeagueEntry>& list, const std::string& league_name);

// Reads the league's plain bulletin: its title and lines[1..10]
// (placeholders where it has none). Returns 0, 2 when there is none yet, or
// the error that kept it from being read.
uint16_t ReadLeagueBulletin(PString& title, PString* lines);

// The league bulletins' file record as before any use; for start-up and tests.
void ResetLeagueList();
