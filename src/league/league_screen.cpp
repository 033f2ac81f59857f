#include "league/league_screen.h"

#include "core/sysop.h"
#include "door/carrier.h"
#include "door/output.h"
#include "door/output_abort.h"
#include "league/league_list.h"
#include "league/league_settings.h"
#include "platform/dos/dos_errors.h"
#include "topten/topten.h"

void ShowLeagueAtEnd() {
  if (LeagueSettings.AtEnd != LeagueAtEnd::Shown || !CarrierOk()) return;
  PString title, lines[TopTenSize + 1];
  uint16_t error = ReadLeagueBulletin(title, lines);
  if (error != 0 && error != DosErrFileNotFound) {
    TellSysop(PString("League: the bulletin ") + FileText(LeaguePlainBulletinName()) +
              " cannot be read: " + FileErrorText(LeaguePlainBulletinName(), error) +
              "; the league's screen is left out.");
    return;
  }
  // Before the first list arrives the places are open to all.
  if (error == DosErrFileNotFound) title = LeagueTitle(LeagueSettings.Name);
  ShowListLines(title, lines);
  DoorNewLine();
  // An abort skips the rest of the screen, never the prompt.
  ResumeOutput();
  AskForEnter();
  DoorNewLine();
}
