// A hub and two members exchanging lists through plain folders (and binkd's
// outbound), with the faults a league meets: packets late, twice, damaged,
// from the wrong board; two imports at once; nodes entering meanwhile.
#include "exchange/exchange.h"

#include <cstdio>

#include "exchange/exchange_fixture.h"
#include "exchange/league_state.h"

namespace {

using exchange::Board;
using exchange::LinesWith;
using topten::Entry;

std::string Line(int percentage, const std::string& name, const std::string& tag) {
  return Entry(percentage, name) + "  " + tag;
}

// The league bulletin's ten entry lines.
std::vector<std::string> LeagueLines(const Board& b) {
  bool complete = false;
  std::vector<std::string> lines = topten::CrLfLines(fixture::ReadBytes(b.League()), complete);
  if (lines.size() < 2) return {};
  return std::vector<std::string>(lines.begin() + 2, lines.end());
}

LeagueState StateOf(const Board& b) {
  LeagueState state;
  EXPECT_EQ(ReadLeagueState(b.Folder("league"), state), "");
  return state;
}

class LeagueExchange : public LeagueFixture {
 protected:
  void SetUp() override {
    LeagueFixture::SetUp();
    hub_ = MakeBoard("HUB", 1, true);
    north_ = MakeBoard("NORTH", 2, false);
    south_ = MakeBoard("SOUTH", 3, false);
  }

  // Every board sends, the hub takes it all in, every member takes the
  // league's list back.
  void Round() {
    for (const Board* m : {&north_, &south_}) {
      ASSERT_EQ(League(*m, {"export"}).Code, 0);
      CarryToHub(*m, hub_);
    }
    ASSERT_EQ(League(hub_, {"import"}).Code, 0);
    for (const Board* m : {&north_, &south_}) {
      CarryFromHub(hub_, *m);
      ASSERT_EQ(League(*m, {"import"}).Code, 0);
    }
  }

  // A packet from NORTH with this body after its head, sealed as a sender
  // seals it, in the hub's inbound.
  void Arrives(const std::string& name, const std::string& bytes) {
    fixture::WriteBytes(hub_.Folder("in") + name, bytes);
  }

  Board hub_, north_, south_;
};

TEST_F(LeagueExchange, EveryBoardShowsTheBestTenOfAllNamingTheirBoards) {
  Plays(hub_, {Entry(70, "HUBBY")});
  Plays(north_, {Entry(90, "ALPHA"), Entry(40, "BETA")});
  Plays(south_, {Entry(95, "DELTA"), Entry(90, "GAMMA")});
  Round();
  std::vector<std::string> expected = {Line(95, "DELTA", "SOUTH"), Line(90, "ALPHA", "NORTH"),
                                       Line(90, "GAMMA", "SOUTH"), Line(70, "HUBBY", "HUB"),
                                       Line(40, "BETA", "NORTH")};
  for (const Board* b : {&hub_, &north_, &south_})
    EXPECT_EQ(LeagueLines(*b), topten::Padded(expected)) << b->Tag;
  EXPECT_EQ(fixture::ReadBytes(north_.League()), fixture::ReadBytes(hub_.League()));
  EXPECT_EQ(fixture::ReadBytes(north_.Plain()),
            topten::Bulletin(topten::Padded({Entry(90, "ALPHA"), Entry(40, "BETA")})))
      << "the board's own list stays as it is";
  EXPECT_TRUE(FolderNames(hub_.Folder("in")).empty()) << "what was taken is gone";
  EXPECT_TRUE(FolderNames(north_.Folder("in")).empty());

  exchange::Run json = League(north_, {"show", "--json"});
  EXPECT_EQ(json.Code, 0);
  EXPECT_NE(json.Out.find("{\"place\": 1, \"percentage\": 95, \"name\": \"DELTA\", \"date\": "
                          "\"12-22-26\", \"board\": \"SOUTH\", \"id\": \"SOUTH-1\""),
            std::string::npos)
      << json.Out;
}

TEST_F(LeagueExchange, AListSentTwiceLateOrOutOfOrderChangesNothing) {
  Plays(north_, {Entry(50, "FIRST")});
  ASSERT_EQ(League(north_, {"export"}).Code, 0);
  std::vector<std::string> first = FolderNames(north_.Folder("out"));
  std::string old_packet = fixture::ReadBytes(north_.Folder("out") + first[0]);
  CarryToHub(north_, hub_);
  ASSERT_EQ(League(hub_, {"import"}).Code, 0);
  Plays(north_, {Entry(80, "SECOND"), Entry(50, "FIRST")});
  ASSERT_EQ(League(north_, {"export"}).Code, 0);
  std::string new_name = FolderNames(north_.Folder("out"))[0];
  std::string new_packet = fixture::ReadBytes(north_.Folder("out") + new_name);
  CarryToHub(north_, hub_);
  ASSERT_EQ(League(hub_, {"import"}).Code, 0);
  std::string after = fixture::ReadBytes(hub_.League());

  Arrives("00010002.pkt", "other mail");
  Arrives("weird*.zxl", "not one of ours");
  Arrives(first[0], old_packet);         // late
  Arrives(new_name, new_packet);         // again
  Arrives(new_name + ".1", new_packet);  // again, renamed by binkd
  exchange::Run run = League(hub_, {"import"});
  EXPECT_EQ(run.Code, 0);
  EXPECT_EQ(LinesWith(run.Out, "passed by").size(), 3u) << run.Out;
  EXPECT_EQ(fixture::ReadBytes(hub_.League()), after);
  EXPECT_EQ(LeagueLines(hub_)[0], Line(80, "SECOND", "NORTH"));
  EXPECT_EQ(FolderNames(hub_.Folder("in")),
            (std::vector<std::string>{"00010002.pkt", "weird*.zxl"}))
      << "other mail is left alone";
  EXPECT_TRUE(LinesWith(fixture::ReadBytes(hub_.Log()), "refused").empty());
}

TEST_F(LeagueExchange, ABoardOfflineForTwoRoundsCatchesUpWithItsNextPacket) {
  Plays(north_, {Entry(60, "NORTH ONE")});
  Plays(south_, {Entry(50, "SOUTH ONE")});
  Round();
  for (int round = 0; round < 2; ++round) {
    // SOUTH plays and sends, but nothing is carried.
    Plays(south_, {Entry(70 + round, "SOUTH AWAY " + std::to_string(round))});
    ASSERT_EQ(League(south_, {"export"}).Code, 0);
    Plays(north_, {Entry(61 + round, "NORTH ON")});
    ASSERT_EQ(League(north_, {"export"}).Code, 0);
    CarryToHub(north_, hub_);
    ASSERT_EQ(League(hub_, {"import"}).Code, 0);
  }
  EXPECT_EQ(FolderNames(south_.Folder("out")).size(), 1u) << "its last list replaced the first";
  EXPECT_EQ(FolderNames(hub_.Folder("out") + "SOUTH").size(), 1u);
  Round();
  std::vector<std::string> expected = {Line(71, "SOUTH AWAY 1", "SOUTH"),
                                       Line(62, "NORTH ON", "NORTH")};
  for (const Board* b : {&hub_, &north_, &south_})
    EXPECT_EQ(LeagueLines(*b), topten::Padded(expected)) << b->Tag;
}

TEST_F(LeagueExchange, APacketThatFailsACheckIsKeptInBadWithOneLineSayingWhy) {
  Plays(north_, {Entry(60, "KEPT")});
  Round();
  const std::string bulletin = fixture::ReadBytes(hub_.League());
  const std::string state = fixture::ReadBytes(hub_.Folder("league") + StateFileName);

  LeaguePacket packet{"Sea",        "NORTH",
                      {1, 1, 2, 0}, PacketList::Board,
                      4102444800,   {{"NORTH-9", "NORTH", Entry(99, "CHEAT")}}};
  const std::string good = EncodePacket(packet);
  std::string changed = good;
  changed[changed.size() - 3] ^= 1;
  LeaguePacket stranger = packet, other_league = packet, from_elsewhere = packet;
  stranger.FromTag = "WEST";
  stranger.Entries[0] = {"WEST-1", "WEST", Entry(99, "CHEAT")};
  other_league.League = "Lake";
  from_elsewhere.From = {1, 1, 9, 0};
  auto with_tag = [&](const std::string& tag) {
    std::string body = "league Sea\nfrom NORTH 1:1/2\nlist board\nsequence 4102444800\nentry " +
                       tag + " " + tag + "-1 " + Entry(99, "CHEAT") + "\n";
    return Seal(PacketKindWord, PacketVersion, body);
  };
  struct Row {
    const char* file;
    std::string bytes;
    const char* why;
  } rows[] = {
      {"NORTH-1.zxl", good.substr(0, good.size() / 2), "it is cut short"},
      {"NORTH-2.zxl", changed, "its checksum does not match"},
      {"NORTH-3.zxl", with_tag("SOUTH"),
       "it carries an entry with the tag SOUTH, not the sender's NORTH"},
      {"WEST-4.zxl", EncodePacket(stranger), "it comes from WEST at 1:1/2, who is no member"},
      {"NORTH-5.zxl", EncodePacket(other_league), "it is of the league \"Lake\", not \"Sea\""},
      {"NORTH-6.zxl", EncodePacket(from_elsewhere),
       "it comes from NORTH at 1:1/9, but the member NORTH is at 1:1/2"},
      {"NORTH-7.zxl", good + std::string(MostPacketBytes, ' '), "it is larger than 16384 bytes"},
  };
  for (const auto& row : rows) Arrives(row.file, row.bytes);
  exchange::Run run = League(hub_, {"import"});
  EXPECT_EQ(run.Code, 0) << run.Err;

  std::string log = fixture::ReadBytes(hub_.Log());
  for (const auto& row : rows) {
    std::vector<std::string> lines = LinesWith(log, std::string(row.file) + " is refused");
    ASSERT_EQ(lines.size(), 1u) << row.file << "\n" << log;
    EXPECT_NE(lines[0].find(std::string(row.why)), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("it is kept in " + hub_.Folder("league") + "bad/" + row.file),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(fixture::ReadBytes(hub_.Folder("league") + "bad/" + row.file), row.bytes) << row.file;
  }
  EXPECT_EQ(fixture::ReadBytes(hub_.League()), bulletin) << "the list as it was";
  EXPECT_EQ(fixture::ReadBytes(hub_.Folder("league") + StateFileName), state);
  EXPECT_TRUE(FolderNames(hub_.Folder("in")).empty());
}

TEST_F(LeagueExchange, BulletinsThatCouldNotBeWrittenAreWrittenByTheNextImport) {
  Plays(north_, {Entry(60, "KEPT")});
  std::filesystem::create_directory(north_.League());  // where the bulletin goes
  ASSERT_EQ(League(north_, {"export"}).Code, 0);
  CarryToHub(north_, hub_);
  ASSERT_EQ(League(hub_, {"import"}).Code, 0);
  CarryFromHub(hub_, north_);
  exchange::Run failed = League(north_, {"import"});
  EXPECT_EQ(failed.Code, LeagueProblem);
  EXPECT_EQ(LinesWith(fixture::ReadBytes(north_.Log()), "League: the league's bulletin ").size(),
            1u);
  std::filesystem::remove(north_.League());
  exchange::Run again = League(north_, {"import"});
  EXPECT_EQ(again.Code, 0) << again.Err;
  EXPECT_EQ(again.Out, "nothing newer arrived\n");
  EXPECT_EQ(LeagueLines(north_), topten::Padded({Line(60, "KEPT", "NORTH")}));
}

TEST_F(LeagueExchange, AHubsOwnBulletinThatCannotBeReadHoldsUpNoMember) {
  std::filesystem::create_directory(hub_.Plain());
  Plays(north_, {Entry(60, "KEPT")});
  ASSERT_EQ(League(north_, {"export"}).Code, 0);
  CarryToHub(north_, hub_);
  exchange::Run run = League(hub_, {"import"});
  EXPECT_EQ(run.Code, LeagueProblem);
  EXPECT_EQ(
      LinesWith(fixture::ReadBytes(hub_.Log()), "this board's own list stays as it was").size(),
      1u);
  EXPECT_EQ(LeagueLines(hub_), topten::Padded({Line(60, "KEPT", "NORTH")}));
  EXPECT_EQ(FolderNames(hub_.Folder("out") + "NORTH").size(), 1u) << "sent to the members";
}

TEST_F(LeagueExchange, AFolderOfTheSysopsThatIsNotThereIsSaidAndNotMade) {
  struct Row {
    const char* name;
    const char* folder;
    const char* command;
    const char* said;
  } rows[] = {
      {"NoInbound", "in", "import", "the inbound folder "},
      {"NoOutbound", "out", "export", "the outbound folder "},
  };
  for (const Row& row : rows) {
    std::filesystem::remove_all(north_.Folder(row.folder));
    exchange::Run run = League(north_, {row.command});
    EXPECT_EQ(run.Code, LeagueProblem) << row.name;
    EXPECT_NE(run.Err.find(row.said + north_.Folder(row.folder) + " is not there"),
              std::string::npos)
        << row.name << ": " << run.Err;
    EXPECT_FALSE(Exists(north_.Folder(row.folder))) << row.name;
    std::filesystem::create_directory(north_.Folder(row.folder));
  }
}

TEST_F(LeagueExchange, AMemberTakesOnlyTheHubsList) {
  Plays(north_, {Entry(60, "KEPT")});
  Round();
  const std::string bulletin = fixture::ReadBytes(north_.League());
  LeaguePacket board{"Sea",        "SOUTH",
                     {1, 1, 3, 0}, PacketList::Board,
                     4102444800,   {{"SOUTH-1", "SOUTH", Entry(99, "CHEAT")}}};
  LeaguePacket forged = board;
  forged.List = PacketList::League;
  fixture::WriteBytes(north_.Folder("in") + "SOUTH-1.zxl", EncodePacket(board));
  fixture::WriteBytes(north_.Folder("in") + "SOUTH-2.zxl", EncodePacket(forged));
  ASSERT_EQ(League(north_, {"import"}).Code, 0);
  std::string log = fixture::ReadBytes(north_.Log());
  EXPECT_EQ(LinesWith(log, "SOUTH-1.zxl is refused: it holds a board's list").size(), 1u) << log;
  EXPECT_EQ(LinesWith(log, "SOUTH-2.zxl is refused: it comes from SOUTH at 1:1/3, not from the hub")
                .size(),
            1u)
      << log;
  EXPECT_EQ(fixture::ReadBytes(north_.League()), bulletin);
}

TEST_F(LeagueExchange, WithBinkdEachPacketIsAFileAttachThatReplacesTheOneWaiting) {
  north_ = MakeBoard("NORTH", 2, false, "transport = binkd\n");
  Plays(north_, {Entry(60, "ONE")});
  ASSERT_EQ(League(north_, {"export"}).Code, 0);
  Plays(north_, {Entry(70, "TWO")});
  ASSERT_EQ(League(north_, {"export"}).Code, 0);
  std::vector<std::string> waiting = FolderNames(north_.Folder("league") + "out");
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(fixture::ReadBytes(north_.Folder("out") + "00010001.flo"),
            "^" + north_.Folder("league") + "out/" + waiting[0] + "\n");
  LeaguePacket packet;
  EXPECT_EQ(DecodePacket(fixture::ReadBytes(north_.Folder("league") + "out/" + waiting[0]), packet),
            "");
  EXPECT_EQ(packet.Entries.at(0).Line, Entry(70, "TWO"));

  hub_ = MakeBoard("HUB", 1, true, "transport = binkd\n");
  fixture::WriteBytes(hub_.Folder("in") + waiting[0],
                      fixture::ReadBytes(north_.Folder("league") + "out/" + waiting[0]));
  ASSERT_EQ(League(hub_, {"import"}).Code, 0);
  // Held for each member until it calls.
  for (const char* flow : {"00010002.hlo", "00010003.hlo"})
    EXPECT_NE(fixture::ReadBytes(hub_.Folder("out") + flow).find(hub_.Folder("league") + "out/"),
              std::string::npos)
        << flow;
}

TEST_F(LeagueExchange, TwoImportsAtOnceKeepEveryList) {
  constexpr int kMembers = 12;
  std::string members = "members =";
  for (int m = 0; m < kMembers; ++m)
    members += " M" + std::to_string(m) + "@1:1/" + std::to_string(10 + m);
  hub_ = MakeBoard("HUB", 1, true, members + "\n");
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<int> codes = RunTogether(
        kMembers, [](int) {},
        [&](int m) {
          std::string tag = "M" + std::to_string(m);
          LeaguePacket packet{"Sea",
                              tag,
                              {1, 1, static_cast<uint16_t>(10 + m), 0},
                              PacketList::Board,
                              static_cast<uint64_t>(pass + 1),
                              {{tag + "-1", tag, Entry(pass * 30 + m, tag)}}};
          // Whole, as a mailer leaves what it received: another import may
          // look at the inbound while this packet arrives.
          std::string arrived = hub_.Folder("in") + PacketFileName(packet);
          fixture::WriteBytes(arrived + ".part", EncodePacket(packet));
          if (std::rename((arrived + ".part").c_str(), arrived.c_str()) != 0) return 90;
          return League(hub_, {"import"}).Code;
        });
    EXPECT_EQ(codes, std::vector<int>(kMembers, 0));
    LeagueState state = StateOf(hub_);
    ASSERT_EQ(state.Members.size(), static_cast<std::size_t>(kMembers)) << "pass " << pass;
    for (const HeardPacket& member : state.Members)
      EXPECT_EQ(member.Packet.Sequence, static_cast<uint64_t>(pass + 1)) << member.Packet.FromTag;
  }
}

TEST_F(LeagueExchange, AnImportWhileNodesEnterTheBoardsTopTenKeepsEveryEntry) {
  constexpr int kNodes = 6;
  Plays(hub_, {});
  DoorState.HeaderLine = fixture::DefaultHeader;
  DoorState.DisplayPathGiven = false;
  DoorState.DisplayBase = PString(hub_.Folder("data") + "ZORBELIX");
  DoorState.BulletinExtension = ".TOP";
  std::vector<int> codes = RunTogether(
      kNodes + 2, [](int) {},
      [&](int n) {
        if (n >= kNodes) return League(hub_, {"import"}).Code;
        DoorState.CallerName = "NODE " + std::to_string(n);
        DoorState.RightCount = static_cast<int16_t>(40 + n);
        DoorState.WrongCount = static_cast<int16_t>(60 - n);
        EnterTopTen();
        return 0;
      });
  EXPECT_EQ(codes, std::vector<int>(kNodes + 2, 0));
  std::vector<std::string> entries, league;
  for (int n = kNodes - 1; n >= 0; --n) {
    entries.push_back(Entry(40 + n, "NODE " + std::to_string(n)));
    league.push_back(Line(40 + n, "NODE " + std::to_string(n), "HUB"));
  }
  EXPECT_EQ(fixture::ReadBytes(hub_.Plain()), topten::Bulletin(topten::Padded(entries)));
  ASSERT_EQ(League(hub_, {"import"}).Code, 0);
  EXPECT_EQ(LeagueLines(hub_), topten::Padded(league));
}

}  // namespace
