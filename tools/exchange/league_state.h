// What a board or a hub keeps of the league between runs, in one file of the
// league's folder: its own latest list, the league's latest list and, on a
// hub, each member's latest packet, with when each was heard. Each is kept
// as the packet itself, so that one reader checks them all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/packet.h"

struct HeardPacket {
  std::string When;  // "YYYY-MM-DD HH:MM:SS", local time
  LeaguePacket Packet;
};

struct LeagueState {
  uint32_t NextEntry = 1;             // the number the next new entry of ours gets
  std::optional<HeardPacket> Mine;    // this board's list as last sent (or, on a hub, made)
  std::optional<HeardPacket> League;  // the league's: made here (a hub) or the hub's
  std::vector<HeardPacket> Members;   // on a hub, each member's latest
};

inline constexpr const char* StateFileName = "LEAGUE.DAT";

std::string EncodeState(const LeagueState& state);
// Empty when the whole file is sound, else why not.
std::string DecodeState(std::string_view bytes, LeagueState& state);

// The state in the league's folder (ending in '/'): none when there is no
// file yet. Empty, or why it cannot be read or used.
std::string ReadLeagueState(const std::string& folder, LeagueState& state);
// Replaces the file whole. Empty, or why not.
std::string WriteLeagueState(const std::string& folder, const LeagueState& state);

// The member's latest packet in the state, or nullptr.
HeardPacket* MemberPacket(LeagueState& state, const std::string& tag);
