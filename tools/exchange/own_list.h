// This board's own list as the league sees it: the entries of its plain
// bulletin, each with the board's tag and an id that stays with the entry
// from one packet to the next.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "league/league_list.h"

// Reads the board's plain bulletin (DoorState's names) as it stands now:
// every line but the placeholders, cut to 69 characters. A line that
// `before` holds keeps its id there; a new one is numbered from
// `next_entry`, which moves on. Empty, or why the bulletin cannot be read
// whole (a missing one is an empty list).
std::string ReadOwnEntries(const std::string& tag, const std::vector<LeagueEntry>& before,
                           uint32_t& next_entry, std::vector<LeagueEntry>& entries);
