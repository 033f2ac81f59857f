// Packets as they come from other hosts: sound ones read back as written;
// every other one is refused with the reason the sysop's log gives.
#include "exchange/packet.h"

#include <gtest/gtest.h>

#include "exchange/envelope.h"

namespace {

LeagueEntry Entry(const std::string& tag, int number, const std::string& line) {
  return {tag + "-" + std::to_string(number), tag, line};
}

LeaguePacket BoardPacket() {
  return {"Sea",
          "NORTH",
          {1, 1, 2, 0},
          PacketList::Board,
          1798936816,
          {Entry("NORTH", 7, " 85% ......................JOHN DOE..01-15-95"),
           Entry("NORTH", 12, " 60% ......................JANE ROE..01-16-95")}};
}

// A body sealed as a sender would seal it: the checksum matches.
std::string Sealed(const std::string& body) { return Seal(PacketKindWord, PacketVersion, body); }

const std::string kHead = "league Sea\nfrom NORTH 1:1/2\nlist board\nsequence 5\n";

std::string ReadWhy(const std::string& bytes) {
  LeaguePacket packet;
  return DecodePacket(bytes, packet);
}

TEST(Packet, WrittenAndReadBack) {
  LeaguePacket board = BoardPacket();
  LeaguePacket league = board;
  league.List = PacketList::League;
  league.FromTag = "HUB";
  league.Entries.push_back(Entry("SOUTH", 1, "100% .........................ALPHA..01-15-95"));
  for (const LeaguePacket& sent : {board, league}) {
    LeaguePacket got;
    ASSERT_EQ(DecodePacket(EncodePacket(sent), got), "");
    EXPECT_EQ(got.League, sent.League);
    EXPECT_EQ(got.FromTag, sent.FromTag);
    EXPECT_EQ(got.From, sent.From);
    EXPECT_EQ(got.List, sent.List);
    EXPECT_EQ(got.Sequence, sent.Sequence);
    EXPECT_EQ(got.Entries, sent.Entries);
  }
  EXPECT_EQ(PacketFileName(board), "NORTH-1798936816.zxl");
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u) << "the check value of CRC-32";
}

TEST(Packet, WhatIsNotSoundIsRefusedWithItsReason) {
  const std::string good = EncodePacket(BoardPacket());
  std::string changed = good;
  changed[changed.size() - 5] ^= 0x20;
  std::string entries;
  for (int i = 1; i <= 11; ++i) entries += "entry NORTH NORTH-" + std::to_string(i) + " 50% X\n";
  struct Row {
    const char* name;
    std::string bytes;
    const char* why;
  } rows[] = {
      {"CutShort", good.substr(0, good.size() - 10), "it is cut short: "},
      {"OnlyTheFirstLine", good.substr(0, good.find('\n') + 1), "it is cut short: 0 of its"},
      {"AByteChanged", changed, "its checksum does not match"},
      {"NotAPacket", "PK\x03\x04 some archive", "it is not a QUIBBLEMORE-LEAGUE file"},
      {"Empty", "", "it is not a QUIBBLEMORE-LEAGUE file"},
      {"ALaterVersion", "QUIBBLEMORE-LEAGUE 2 0 00000000\n",
       "it is of version 2; this program reads version 1"},
      {"DamagedFirstLine", "QUIBBLEMORE-LEAGUE 1 12x 00000000\n", "its first line is damaged"},
      {"UpperCaseChecksum", "QUIBBLEMORE-LEAGUE 1 0 0000000A\n", "its first line is damaged"},
      {"SaysItIsHuge", "QUIBBLEMORE-LEAGUE 1 99999 00000000\n", "it says it is larger than 16384"},
      {"TooLarge", good + std::string(MostPacketBytes, 'x'), "it is larger than 16384 bytes"},
      {"BytesBehind", good + "x", "bytes follow its end (1)"},
      {"AnotherBoardsEntry",
       Sealed(kHead + "entry SOUTH SOUTH-1  99% ...........SOMEONE..01-15-95\n"),
       "it carries an entry with the tag SOUTH, not the sender's NORTH"},
      {"ElevenEntries", Sealed(kHead + entries), "it holds more than ten entries"},
      {"IdOfAnotherTag", Sealed(kHead + "entry NORTH SOUTH-1 50% X\n"),
       "entry line 5 has no valid tag and id"},
      {"IdWithoutNumber", Sealed(kHead + "entry NORTH NORTH- 50% X\n"),
       "entry line 5 has no valid tag and id"},
      {"IdTwice", Sealed(kHead + "entry NORTH NORTH-1 50% X\nentry NORTH NORTH-1 40% Y\n"),
       "the id NORTH-1 is given twice"},
      {"LineTooLong", Sealed(kHead + "entry NORTH NORTH-1 " + std::string(70, 'L') + "\n"),
       "entry line 5 holds no line of 1 to 69 characters"},
      {"EmptyLine", Sealed(kHead + "entry NORTH NORTH-1 \n"),
       "entry line 5 holds no line of 1 to 69 characters"},
      {"NotAnEntry", Sealed(kHead + "score NORTH 99\n"), "line 5 is not an entry"},
      {"LastLineWithoutItsEnd", Sealed(kHead + "entry NORTH NORTH-1 50% X"),
       "its last line has no end"},
      {"LowerCaseSender", Sealed("league Sea\nfrom north 1:1/2\nlist board\nsequence 5\n"),
       "its from line is missing or damaged"},
      {"NoSequence", Sealed("league Sea\nfrom NORTH 1:1/2\nlist board\n"),
       "its sequence line is missing or damaged"},
      {"SequenceZero", Sealed("league Sea\nfrom NORTH 1:1/2\nlist board\nsequence 0\n"),
       "its sequence line is missing or damaged"},
      {"UnknownList", Sealed("league Sea\nfrom NORTH 1:1/2\nlist all\nsequence 5\n"),
       "its list line is missing or damaged"},
      {"NoLeague", Sealed("from NORTH 1:1/2\nlist board\nsequence 5\n"),
       "its league line is missing or damaged"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(ReadWhy(row.bytes).rfind(row.why, 0), 0u) << row.name << ": " << ReadWhy(row.bytes);
}

TEST(Packet, ControlBytesInALineAreShownAsTheBulletinShowsThem) {
  LeaguePacket packet;
  ASSERT_EQ(DecodePacket(Sealed(kHead + "entry NORTH NORTH-1  90% ...BELL\x07"
                                        "ESC\x1b[2J\r\x7f..01-15-95\n"),
                         packet),
            "");
  ASSERT_EQ(packet.Entries.size(), 1u);
  EXPECT_EQ(packet.Entries[0].Line, " 90% ...BELL.ESC.[2J....01-15-95");
}

TEST(Packet, TheLeaguesListNamesEveryBoard) {
  LeaguePacket packet;
  EXPECT_EQ(DecodePacket(Sealed("league Sea\nfrom HUB 1:1/1\nlist league\nsequence 9\n"
                                "entry SOUTH SOUTH-3 90% A\nentry NORTH NORTH-1 80% B\n"),
                         packet),
            "");
  EXPECT_EQ(packet.Entries.size(), 2u);
}

}  // namespace
