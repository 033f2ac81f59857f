// zorbelix-league's command line and what it says when it cannot go on.
#include "exchange/tool.h"

#include "exchange/exchange_fixture.h"

namespace {

class LeagueTool : public LeagueFixture {};

TEST_F(LeagueTool, ACommandLineItDoesNotTakeIsSaidWithTheUsage) {
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    const char* said;
  } rows[] = {
      {"Nothing", {}, "name a command"},
      {"UnknownCommand", {"send"}, "unknown command send"},
      {"TwoCommands", {"export", "import"}, "one command at a time: import follows another"},
      {"UnknownOption", {"import", "--force"}, "unknown option --force"},
      {"JsonForImport", {"import", "--json"}, "--json and --local are for show"},
      {"ConfigWithoutAFile", {"show", "--config"}, "--config needs a file"},
  };
  for (const Row& row : rows) {
    std::ostringstream out, err;
    EXPECT_EQ(RunLeagueTool(row.arguments, out, err), LeagueUsage) << row.name;
    EXPECT_EQ(err.str().rfind("zorbelix-league: " + std::string(row.said) + "\n\nUsage:", 0), 0u)
        << row.name << ": " << err.str();
    EXPECT_EQ(out.str(), "") << row.name;
  }
}

TEST_F(LeagueTool, ASettingItNeedsIsNamed) {
  exchange::Board b = MakeBoard("NORTH", 2, false);
  struct Row {
    const char* name;
    std::string config;
    const char* command;
    const char* said;
  } rows[] = {
      {"NoFolder", "[league]\nname = Sea\n", "status", "set [league] folder"},
      {"NoTagOnAMember", "[league]\nname = Sea\naddress = 1:1/2\nfolder = /tmp\n", "export",
       "set [league] tag"},
      {"NoMembersOnAHub", "[league]\nname = Sea\naddress = 1:1/1\nhub = yes\nfolder = /tmp\n",
       "import", "set [league] members"},
      {"NoInbound",
       "[league]\nname = Sea\naddress = 1:1/2\ntag = N\nhub_address = 1:1/1\nfolder = /tmp\n",
       "import", "set [league] inbound"},
      {"ABadValue", "[league]\ntag = TOO-LONG-A-TAG\n", "status", "the settings cannot be used"},
  };
  for (const Row& row : rows) {
    fixture::WriteBytes(b.Config(), row.config);
    exchange::Run run = League(b, {row.command});
    EXPECT_EQ(run.Code, LeagueProblem) << row.name;
    EXPECT_NE(run.Err.find(std::string("zorbelix-league: ") + row.said + "\n"), std::string::npos)
        << row.name << ": " << run.Err;
  }
}

TEST_F(LeagueTool, BeforeAnyListArrivesShowSaysSo) {
  exchange::Board b = MakeBoard("NORTH", 2, false);
  exchange::Run text = League(b, {"show"});
  EXPECT_EQ(text.Code, LeagueOk);
  EXPECT_EQ(text.Out, "             - League Top Ten: Sea -\nno league list has arrived yet\n");
  EXPECT_EQ(League(b, {"show", "--json"}).Out,
            "{\"league\": \"Sea\", \"list\": \"league\", \"entries\": []}\n");
  Plays(b, {topten::Entry(70, "ME\x82ME")});
  exchange::Run local = League(b, {"show", "--local", "--json"});
  EXPECT_NE(local.Out.find("\"name\": \"ME\xc3\xa9ME\", \"date\": \"12-22-26\", \"board\": "
                           "\"NORTH\", \"id\": null"),
            std::string::npos)
      << "code page 437 as UTF-8; no id before it is sent: " << local.Out;
}

}  // namespace
