// A league packet: a board's current top ten for the hub, or the league's
// list from the hub, as lines in a checked envelope (docs/league.md gives
// the format). Packets come from other hosts: reading one checks all of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "league/ftn_address.h"
#include "league/league_list.h"

inline constexpr const char* PacketKindWord = "QUIBBLEMORE-LEAGUE";
inline constexpr int PacketVersion = 1;
// Ten entries take about 1 KiB; anything much larger is no packet of ours.
inline constexpr std::size_t MostPacketBytes = 16384;
inline constexpr const char* PacketExtension = ".zxl";

// A board's own list (only its own entries), or the league's (any member's).
enum class PacketList { Board, League };

struct LeaguePacket {
  std::string League;
  std::string FromTag;
  FtnAddress From;
  PacketList List = PacketList::Board;
  uint64_t Sequence = 0;  // the sender's own, growing with every packet it sends
  std::vector<LeagueEntry> Entries;
};

std::string EncodePacket(const LeaguePacket& packet);

// Reads the packet at the start of `bytes`: `size` is how much it took.
// Empty when it is sound, else why not, for the sysop's log. A sound one
// holds at most ten entries, each with a valid tag and an id made of that
// tag and a number, lines without control bytes (shown as '.', as the
// board's bulletin shows them) of at most 69 characters, and in a board's
// list only the sender's own tag.
std::string DecodePacketAt(std::string_view bytes, LeaguePacket& packet, std::size_t& size);
// The same for a whole file, which holds the packet and nothing else.
std::string DecodePacket(std::string_view bytes, LeaguePacket& packet);

// "1 entry", "3 entries": how many a packet holds, for messages.
std::string EntriesText(const LeaguePacket& packet);

// The name a packet goes out under: the sender's tag, '-', its sequence.
std::string PacketFileName(const LeaguePacket& packet);
