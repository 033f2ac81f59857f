#include "app/options.h"

#include <sstream>

#include "app/app_fixture.h"
#include "app/program.h"

namespace {

// The options a split found, as one line: only what was given.
std::string Described(const DoorOptions& o) {
  std::ostringstream out;
  if (o.DropFile) out << " drop=" << *o.DropFile;
  if (o.Node) out << " node=" << o.Node;
  if (o.Socket) out << " socket=" << *o.Socket;
  if (o.Telnet) out << " telnet=" << static_cast<int>(*o.Telnet);
  if (o.Connect) out << " connect=" << *o.Connect;
  if (o.DataFolder) out << " data=" << *o.DataFolder;
  if (o.Guest) out << " guest";
  if (o.Information != InformationAsked::None)
    out << (o.Information == InformationAsked::Help ? " help" : " version");
  if (o.ConfigFile) out << " config=" << *o.ConfigFile;
  if (o.ShowConfig) out << " show-config";
  if (o.Check) out << " check";
  if (o.Nodes) out << " nodes";
  if (o.Json) out << " json";
  if (o.Watch) out << " watch=" << o.Watch;
  out << " |";
  for (const std::string& d : o.DosParameters) out << " " << d;
  return out.str().substr(1);
}

class OptionSplit : public DoorRunFixture {};

// The DOS parameters then go through the slash switches' rules as they stand.
TEST_F(OptionSplit, OptionsComeOutWithTheirValuesAndTheRestAreDosParameters) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string options;
    bool local;
    int16_t seconds;
  } rows[] = {
      {"DosParametersOnly", {"/L", "/D15", "/P", "top"}, "| /L /D15 /P top", true, 15},
      {"PathsHoldingDosSwitches",
       {"-d", "/srv/bbs/LOCAL/node1/door32.sys", "--data", "/srv/Data/L", "/D2"},
       "drop=/srv/bbs/LOCAL/node1/door32.sys data=/srv/Data/L | /D2",
       false,
       2},
      {"LongFormsWithEquals",
       {"--dropfile=/bbs/Doors/DOOR.SYS", "--node=3", "/d5"},
       "drop=/bbs/Doors/DOOR.SYS node=3 | /d5",
       false,
       5},
      {"BbsHandOver",
       {"-n", "3", "--socket", "5", "--telnet", "auto"},
       "node=3 socket=5 telnet=2 |",
       false,
       10},
      {"Connect", {"--connect", "127.0.0.1:9000", "/D1"}, "connect=127.0.0.1:9000 | /D1", false, 1},
      // A BBS that adds the node and the socket to the end: bare numbers
      // meet none of the slash switches' tests.
      {"NodeAndSocketAdded", {"-n", "3", "/D5", "3", "7"}, "node=3 | /D5 3 7", false, 5},
      {"Guest", {"--guest", "--telnet", "on"}, "telnet=1 guest |", false, 10},
      {"ALaterValueWins", {"-n", "2", "--node", "7"}, "node=7 |", false, 10},
      {"HelpAnywhere", {"/D5", "--help"}, "help | /D5", false, 5},
      {"OptionValueIsNotHelp", {"-d", "--help"}, "drop=--help |", false, 10},
      // The parameter after /P is the display path, whatever it holds.
      {"DisplayPathStartingWithADash", {"/P", "-top", "-n", "1"}, "node=1 | /P -top", false, 10},
      {"DisplayPathAfterADisplayPath", {"/p", "/P", "-n", "1"}, "node=1 | /p /P", false, 10},
      {"DoubleDashEndsTheOptions", {"-n", "1", "--", "-d", "LOCAL"}, "node=1 | -d LOCAL", true, 10},
      {"ConfigurationReserved",
       {"--config", "/etc/zorbelix.conf", "--show-config"},
       "config=/etc/zorbelix.conf show-config |",
       false,
       10},
      {"CheckWithWhatAVisitWouldTake",
       {"--check", "--data", "/srv/data", "/P", "/srv/lists/top", "/L"},
       "data=/srv/data check | /P /srv/lists/top /L",
       true,
       10},
      {"NodesAsJson", {"--json", "--nodes"}, "nodes json |", false, 10},
      {"WatchANode", {"--watch=12"}, "watch=12 |", false, 10},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fixture::PowerOnReset();
    SplitCommandLine split = SplitOptions(row.arguments);
    ASSERT_EQ(split.Problem, "");
    EXPECT_EQ(Described(split.Options), row.options);
    std::vector<PString> parameters;
    for (const std::string& d : split.Options.DosParameters) parameters.emplace_back(d);
    ParseCommandLine(parameters);
    EXPECT_EQ(DoorState.LocalMode, row.local);
    EXPECT_EQ(DoorState.AnswerSeconds, row.seconds);
  }
}

TEST(OptionSplitProblems, AnythingElseIsRefusedAndNamed) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string problem;
  } rows[] = {
      {"UnknownLong", {"/D5", "--verbose"}, "unknown option --verbose"},
      {"UnknownShort", {"-x"}, "unknown option -x"},
      {"LoneDash", {"-"}, "unknown option -"},
      {"DosSwitchWithADash", {"-L"}, "unknown option -L"},
      {"ValueMissing", {"/D5", "-d"}, "-d needs a value"},
      {"EmptyValue", {"--dropfile="}, "--dropfile takes the drop file's path"},
      {"PathTooLong", {"-d", std::string(256, 'a')}, "--dropfile takes the drop file's path"},
      {"NodeZero", {"-n", "0"}, "--node takes a node number from 1 to 9999"},
      {"NodeTooHigh", {"--node", "10000"}, "--node takes a node number from 1 to 9999"},
      {"NodeSigned", {"-n", "+3"}, "--node takes a node number from 1 to 9999"},
      {"SocketNotANumber", {"--socket", "fd5"}, "--socket takes a descriptor number"},
      {"TelnetYes", {"--telnet", "yes"}, "--telnet takes on, off or auto"},
      {"ConnectWithoutPort", {"--connect", "localhost"}, "--connect takes HOST:PORT"},
      {"ConnectWithOptions", {"--connect", "127.0.0.1:23,telnet=on"}, "--connect takes HOST:PORT"},
      {"FlagWithAValue", {"--guest=yes"}, "--guest takes no value"},
      {"CheckWithAValue", {"--check=all"}, "--check takes no value"},
      {"WatchNodeZero", {"--watch", "0"}, "--watch takes a node number from 1 to 9999"},
      {"WatchNoNumber", {"--watch=one"}, "--watch takes a node number from 1 to 9999"},
      {"JsonAlone", {"--json"}, "--json goes with --nodes"},
      {"NodesAndWatch", {"--nodes", "--watch", "2"}, "--nodes and --watch are two things"},
      {"SocketAndConnect",
       {"--socket", "5", "--connect", "127.0.0.1:23"},
       "--socket and --connect both say where the caller is"},
      {"GuestWithADropFile",
       {"--guest", "-d", "door32.sys"},
       "--guest plays without a drop file; leave out -d"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SplitOptions(row.arguments).Problem.rfind(row.problem, 0), 0u)
        << SplitOptions(row.arguments).Problem;
  }
}

}  // namespace
