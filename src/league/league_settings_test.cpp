// The [league] rows as a sysop writes them in the config file.
#include "league/league_settings.h"

#include "door_fixture.h"
#include "platform/config/settings.h"

namespace {

// Runs its text through LoadSettings, so the tests cover a row's name in the file and the wording
// of its errors as well as its parsing.
class LeagueSettingsTest : public DoorFixture {
 protected:
  SettingsResult Load(const std::string& league_lines) {
    scratch_.Write("zorbelix.ini", "[league]\n" + league_lines);
    SettingsInput input;
    input.ConfigFile = scratch_.Path("zorbelix.ini");
    // Only a pointer is handed over; the list is a member, so it lives as long as the test, and it
    // is empty unless a test fills it.
    input.Environment = &environment_;
    return LoadSettings(input);
  }
  std::vector<std::string> environment_;
};

TEST_F(LeagueSettingsTest, AHubsAndAMembersLines) {
  SettingsResult r = Load(
      "name = North Sea League\ntag = hub1\naddress = 1:1/1\nhub = yes\n"
      "members = north@1:1/2, SOUTH@1:1/3.4\noutbound = /srv/out\ninbound = /srv/in/\n"
      "folder = /srv/league\ntransport = folders\nshow_at_end = yes\n");
  ASSERT_EQ(r.Errors, std::vector<std::string>{});
  const LeagueSettingsRecord& s = LeagueSettings;
  EXPECT_EQ(s.Name, "North Sea League");
  EXPECT_EQ(s.Tag, "HUB1");
  // An address written without a point gets point 0.
  EXPECT_EQ(s.Address, (FtnAddress{1, 1, 1, 0}));
  EXPECT_EQ(s.Role, LeagueRole::Hub);
  ASSERT_EQ(s.Members.size(), 2u);
  // Given as "north" in the file; the second member follows a comma and a blank, so this also
  // covers the skipped empty item.
  EXPECT_EQ(s.Members[0].Tag, "NORTH");
  EXPECT_EQ(s.Members[1].Address, (FtnAddress{1, 1, 3, 4}));
  // The outbound folder was given without its final slash and the inbound one with it; both end in
  // exactly one.
  EXPECT_EQ(s.Outbound, "/srv/out/");
  EXPECT_EQ(s.Inbound, "/srv/in/");
  EXPECT_EQ(s.Transport, LeagueTransport::Folders);
  EXPECT_EQ(s.AtEnd, LeagueAtEnd::Shown);
}

TEST_F(LeagueSettingsTest, WithoutALeagueNothingChanges) {
  // An empty section must load without errors, which means that no league row is required.
  ASSERT_EQ(Load("").Errors, std::vector<std::string>{});
  EXPECT_EQ(LeagueSettings.AtEnd, LeagueAtEnd::Off);
  EXPECT_EQ(LeagueSettings.Role, LeagueRole::Member);
  EXPECT_EQ(LeagueSettings.Transport, LeagueTransport::Binkd);
}

TEST_F(LeagueSettingsTest, BadValuesAreNamedWithTheirLine) {
  struct Row {
    const char* name;
    const char* line;
    const char* why;
  } rows[] = {
      {"TagTooLong", "tag = NINECHARS", "a tag is 1 to 8 letters and digits"},
      {"TagWithADash", "tag = NO-RTH", "a tag is 1 to 8 letters and digits"},
      {"AddressWithADomain", "address = 1:1/1@fidonet", "use zone:net/node[.point]"},
      {"HubNeitherYesNorNo", "hub = true", "use yes or no"},
      {"MemberWithoutAnAddress", "members = NORTH", "NORTH is not TAG@ZONE:NET/NODE"},
      {"MemberTagTwice", "members = NORTH@1:1/2 north@1:1/3", "the tag NORTH is given twice"},
      {"MemberAddressTwice", "members = NORTH@1:1/2 SOUTH@1:1/2",
       "the address 1:1/2 is given twice"},
      {"NoMembers", "members = ,", "name at least one member, TAG@ZONE:NET/NODE"},
      {"NameTooLong", "name = The League Of Thirty One Letters",
       "use 1 to 30 printable characters, no blank at either end"},
      {"UnknownTransport", "transport = ftp", "use binkd or folders"},
  };
  // Each bad line is loaded alone. The limits are passed narrowly: a tag of 9 letters against 8, a
  // name of 32 characters against 30.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SettingsResult r = Load(std::string(row.line) + "\n");
    // Must be an ASSERT, as the checks below read Errors[0], which does not exist in an empty
    // list.
    ASSERT_EQ(r.Errors.size(), 1u);
    EXPECT_NE(r.Errors[0].find(":2: [league] "), std::string::npos) << r.Errors[0];
    EXPECT_NE(r.Errors[0].find(row.why), std::string::npos) << r.Errors[0];
  }
}

}  // namespace
