/*
 * Ranks the boards' entries, writes the ranked list as two text bulletins and reads the plain one
 * back for the screen or for a comparison. WriteLeagueBulletins and LeagueBulletinShows both get
 * their places from LinesOf, so what is compared is built just as it was written. Arrays of lines
 * run from 1 to TopTenSize, and slot 0 stays unused. File names are worked out from DoorState at
 * each call, so its display base and extension must be set first. Reading and writing share one
 * file record, so they must not overlap.
 */
#include "league/league_list.h"

#include <algorithm>

#include "core/door_state.h"
#include "core/file_names.h"
#include "core/sysop.h"
#include "platform/runtime/path.h"
#include "sharedfile/sharedfile.h"
#include "topten/list_bulletin.h"

namespace {
TextFileRecord g_league_text;

// Only the folder of the display base is kept: C:\QX\DISPLAY\DORBUL1 with .BBS gives
// C:\QX\DISPLAY\ZXLEAGUE.BBS, and a base without a folder gives the bare name.
PString LeagueSideName(const PString& extension) {
  return SplitDosPath(DoorState.DisplayBase).Directory + LeagueBulletinBase + extension;
}
}  // namespace

std::vector<LeagueEntry> BestTen(std::vector<LeagueEntry> entries) {
  // The sort must be stable: entries equal in percentage and tag have nothing else to order them
  // but the order they came in.
  std::stable_sort(entries.begin(), entries.end(), [](const LeagueEntry& a, const LeagueEntry& b) {
    uint8_t pa = LinePercentage(PString(a.Line)), pb = LinePercentage(PString(b.Line));
    if (pa != pb) return pa > pb;
    return a.Tag < b.Tag;
  });
  // Only ever shortens; a list of fewer than ten stays short, and LinesOf fills the open places.
  if (entries.size() > TopTenSize) entries.resize(TopTenSize);
  return entries;
}

PString LeagueLine(const LeagueEntry& entry) {
  // 69 columns of line, two blanks and a tag of at most 8 make 79. The tag is not cut here, so the
  // width rests on TagProblem's limit.
  return WithoutControls(PString(entry.Line).Left(MostEntryLineLength)) + "  " +
         WithoutControls(PString(entry.Tag));
}

PString LeagueTitle(const std::string& league_name) {
  if (league_name.empty()) return "             - League Top Ten -";
  return PString("             - League Top Ten: ") + PString(league_name) + " -";
}

PString LeaguePlainBulletinName() { return LeagueSideName(DoorState.BulletinExtension); }
PString LeagueColourBulletinName() { return LeagueSideName(ColourBulletinExtension); }
PString LeagueLockName() { return LeagueSideName(LockExtension); }

namespace {
// The bulletin's lines[1..10] for the list.
void LinesOf(const std::vector<LeagueEntry>& list, PString* lines) {
  for (int i = 1; i <= TopTenSize; ++i)
    lines[i] = static_cast<std::size_t>(i) <= list.size() ? LeagueLine(list[i - 1])
                                                          : PString(PlaceholderEntry);
}
}  // namespace

PString WriteLeagueBulletins(const std::vector<LeagueEntry>& list, const std::string& league_name) {
  PString lines[TopTenSize + 1];
  LinesOf(list, lines);
  ListBulletinText text{DoorState.HeaderLine, LeagueTitle(league_name), lines};
  PString plain = LeaguePlainBulletinName(), colour = LeagueColourBulletinName();
  // The plain bulletin goes first because it decides the result: when it fails, the colour one is
  // not attempted.
  if (uint16_t error = WriteListBulletin(g_league_text, plain, BulletinKind::Plain, text))
    return PString("the league's bulletin ") + FileText(plain) +
           " cannot be written: " + FileErrorText(plain, error);
  if (uint16_t error = WriteListBulletin(g_league_text, colour, BulletinKind::Colour, text))
    TellSysop(PString("League: the colour bulletin ") + FileText(colour) + " cannot be written: " +
              FileErrorText(colour, error) + "; the plain one holds the new list.");
  return PString();
}

uint16_t ReadLeagueBulletin(PString& title, PString* lines) {
  // Set before the file is opened, so that a missing bulletin still leaves ten open places, which
  // ShowLeagueAtEnd then shows under its own title.
  for (int i = 1; i <= TopTenSize; ++i) lines[i] = PlaceholderEntry;
  title = PString();
  AssignShared(g_league_text, LeaguePlainBulletinName());
  TextReset(g_league_text);
  if (uint16_t error = IOResult()) return error;
  return ReadListLines(g_league_text, lines, &title);
}

bool LeagueBulletinShows(const std::vector<LeagueEntry>& list, const std::string& league_name) {
  PString want[TopTenSize + 1], have[TopTenSize + 1], title;
  LinesOf(list, want);
  // A bulletin that is missing or unreadable counts as not showing the list, and so does one under
  // another league name, even when its ten lines match.
  if (ReadLeagueBulletin(title, have) != 0 || !(title == LeagueTitle(league_name))) return false;
  for (int i = 1; i <= TopTenSize; ++i)
    if (!(have[i] == want[i])) return false;
  return true;
}

void ResetLeagueList() { g_league_text = TextFileRecord{}; }
