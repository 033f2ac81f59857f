// The league's own file: written and read back whole, and refused whole
// when any part of it is damaged.
#include "exchange/league_state.h"

#include <gtest/gtest.h>

#include "exchange/envelope.h"

namespace {

LeaguePacket Packet(const std::string& tag, PacketList list, uint64_t sequence) {
  return {"Sea",
          tag,
          {1, 1, 2, 0},
          list,
          sequence,
          {{(list == PacketList::Board ? tag : "EAST") + "-1",
            list == PacketList::Board ? tag : "EAST", " 50% ....X..01-15-95"}}};
}

LeagueState Full() {
  LeagueState state;
  state.NextEntry = 42;
  state.Mine = HeardPacket{"2026-12-22 12:00:00", Packet("HUB", PacketList::Board, 7)};
  state.League = HeardPacket{"2026-12-22 12:00:01", Packet("HUB", PacketList::League, 8)};
  state.Members.push_back({"2026-12-21 09:30:00", Packet("NORTH", PacketList::Board, 3)});
  state.Members.push_back({"2026-12-20 23:59:59", Packet("SOUTH", PacketList::Board, 4)});
  return state;
}

TEST(LeagueStateFile, WrittenAndReadBack) {
  LeagueState got;
  ASSERT_EQ(DecodeState(EncodeState(Full()), got), "");
  EXPECT_EQ(got.NextEntry, 42u);
  ASSERT_TRUE(got.Mine && got.League);
  EXPECT_EQ(got.Mine->Packet.Sequence, 7u);
  EXPECT_EQ(got.League->When, "2026-12-22 12:00:01");
  ASSERT_EQ(got.Members.size(), 2u);
  EXPECT_EQ(MemberPacket(got, "SOUTH")->Packet.Entries, Full().Members[1].Packet.Entries);
  EXPECT_EQ(MemberPacket(got, "WEST"), nullptr);
  EXPECT_EQ(DecodeState(EncodeState(LeagueState{}), got), "");
  EXPECT_FALSE(got.Mine);
}

TEST(LeagueStateFile, ADamagedOneIsRefusedWhole) {
  const std::string good = EncodeState(Full());
  std::string body = good.substr(good.find('\n') + 1);
  std::string inner = body;
  inner[inner.find("sequence 3") + 9] = '0';  // a kept packet changed, and sealed again
  struct Row {
    const char* name;
    std::string bytes;
    const char* why;
  } rows[] = {
      {"CutShort", good.substr(0, good.size() - 1), "it is cut short"},
      {"APacketInsideChanged", Seal("QUIBBLEMORE-LEAGUE-STATE", 1, inner),
       "a packet it keeps is damaged: its checksum does not match"},
      {"ARecordTwice",
       Seal("QUIBBLEMORE-LEAGUE-STATE", 1,
            body + "mine 2026-12-22 12:00:00\n" + EncodePacket(Full().Mine->Packet)),
       "it holds a record twice or one it does not know"},
      {"APacketAlone", EncodePacket(Full().Mine->Packet),
       "it is not a QUIBBLEMORE-LEAGUE-STATE file"},
  };
  for (const Row& row : rows) {
    LeagueState got;
    std::string why = DecodeState(row.bytes, got);
    EXPECT_EQ(why.rfind(row.why, 0), 0u) << row.name << ": " << why;
  }
}

}  // namespace
