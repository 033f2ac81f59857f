// The league's top ten at the end of a visit, when the sysop asks for it.
#pragma once

// With [league] show_at_end = yes: one more screen after the top ten's, the
// league's bulletin as the review shows the board's, with the same ENTER
// prompt and time-out, while the caller is there. Otherwise nothing at all.
void ShowLeagueAtEnd();
