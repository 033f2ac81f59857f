#include "app/handover.h"

#include <sys/stat.h>
#include <unistd.h>

#include "app/app_fixture.h"
#include "app/door_log.h"
#include "scoped_env.h"

namespace {

TEST(CallersLine, TheCommandLineThenTheDropFileThenStandardIo) {
  auto facts = [](bool hints, int32_t handle, bool handle_ok, bool stdio_ok) {
    CallerLineFacts f;
    f.TakesHints = hints;
    f.Door32Handle = handle;
    f.HandleIsACaller = handle_ok;
    f.StandardIoIsACaller = stdio_ok;
    return f;
  };
  CallerLineFacts socket = facts(true, 7, true, true);
  socket.Socket = 5;
  CallerLineFacts socket_telnet = socket;
  socket_telnet.Telnet = TelnetMode::Auto;
  CallerLineFacts qxdoors_socket = facts(false, -1, false, true);
  qxdoors_socket.Socket = 4;
  CallerLineFacts connect = facts(true, -1, false, false);
  connect.Connect = "127.0.0.1:9000";
  CallerLineFacts stdio_telnet = facts(true, -1, false, true);
  stdio_telnet.Telnet = TelnetMode::On;
  // A terminal on standard I/O and a live socket in line 2: a terminal made
  // for this visit is relayed by the BBS; an older one is the sysop's.
  auto with_terminal = [&](TerminalSession session) {
    CallerLineFacts f = facts(true, 7, true, true);
    f.StandardIoSession = session;
    return f;
  };
  CallerLineFacts own_terminal_but_socket = with_terminal(TerminalSession::ThisVisit);
  own_terminal_but_socket.Socket = 7;
  const struct {
    const char* name;
    CallerLineFacts facts;
    std::string line, origin, why = {};
  } rows[] = {
      {"SocketWinsOverEverything", socket, "fd:5", "--socket 5"},
      {"SocketWinsOverATerminalOfThisVisit", own_terminal_but_socket, "fd:7", "--socket 7"},
      {"ATerminalOfThisVisitWinsOverLineTwo", with_terminal(TerminalSession::ThisVisit), "stdio",
       "a terminal whose session began for this visit", "leaves that socket alone"},
      {"AnOlderTerminalIsTheSysops", with_terminal(TerminalSession::Older), "fd:7",
       "DOOR32.SYS line 2", "older than this visit"},
      {"ATerminalNotOfItsOwnSession", with_terminal(TerminalSession::None), "fd:7",
       "DOOR32.SYS line 2"},
      {"SocketWithTelnet", socket_telnet, "fd:5,telnet=auto", "--socket 5"},
      {"SocketWithTheQxDoorsFile", qxdoors_socket, "fd:4", "--socket 4"},
      {"Connect", connect, "connect:127.0.0.1:9000", "--connect 127.0.0.1:9000"},
      {"LiveHandleInLineTwo", facts(true, 7, true, true), "fd:7", "DOOR32.SYS line 2"},
      {"HandleOneIsStandardIo", facts(true, 1, true, false), "stdio",
       "DOOR32.SYS line 2 (standard I/O)"},
      {"ClosedHandleThenStandardIo", facts(true, 7, false, true), "stdio",
       "standard input and output"},
      {"MinusOneThenStandardIo", facts(true, -1, false, true), "stdio",
       "standard input and output"},
      {"StandardIoWithTelnet", stdio_telnet, "stdio,telnet=on", "standard input and output"},
      {"NothingLeadsThere", facts(true, -1, false, false), "", ""},
      // QXDOORS.DAT keeps to its ports' settings (and inetd's socket).
      {"TheQxDoorsFileTakesNoHints", facts(false, 7, true, true), "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CallersLineChoice choice = ChooseCallersLine(row.facts);
    EXPECT_EQ(choice.Line.Line, row.line);
    EXPECT_EQ(choice.Line.Origin, row.origin);
    if (row.why.empty())
      EXPECT_EQ(choice.Why, "");
    else
      EXPECT_NE(choice.Why.find(row.why), std::string::npos) << choice.Why;
  }
}

}  // namespace

namespace {

class VisitTest : public DoorRunFixture {
 protected:
  void SetUp() override {
    DoorRunFixture::SetUp();
    std::filesystem::create_directory("data");
    fixture::WriteQuestions({fixture::MakeQuestion("Q", "\\", {"a", "b", "c", "d"}, '1')},
                            "data/ZORBELIX.DAT");
  }
  // A local game that answers the ANSI question and quits at the first answer.
  int PlayLocally(std::vector<std::string> parameters) {
    int64_t now = ClockMonotonicMs();
    PushKeysAt(now + 1000, "n");
    PushKeysAt(now + 2000, "q");
    return RunDoor(std::move(parameters));
  }
  static std::string Log() { return fixture::ReadBytes("door.log"); }
};

TEST_F(VisitTest, TheDataFolderHoldsTheQuestionsAndTheBulletins) {
  ScopedEnv log("ZORBELIX_LOG", "door.log");
  EXPECT_EQ(PlayLocally({"--data", "data", "/L"}), 0);
  EXPECT_TRUE(ScreenHas("Thank you for playing Quibblemore!"));
  EXPECT_TRUE(Exists("data/ZORBELIX.TOP"));
  EXPECT_FALSE(Exists("ZORBELIX.TOP"));
  std::string text = Log();
  EXPECT_NE(text.find(": start: zorbelix "), std::string::npos) << text;
  // No drop file: the start names every one looked for, by its format.
  EXPECT_NE(text.find(", no drop file in "), std::string::npos) << text;
  EXPECT_NE(text.find("(looked for QXDOORS.DAT, QXMAIN.DAT, QXMESS.DAT, QXFILE.DAT, DOOR32.SYS "
                      "and DOOR.SYS, in any case)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(": local: Local Usage, security 10, 20 minutes, no ANSI\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(": end: the caller quit; exit code 0\n"), std::string::npos) << text;

  // Each file is looked for here first: the questions here are played, the
  // bulletins stay where they are, in the data folder.
  fixture::WriteQuestions({fixture::MakeQuestion("Here", "\\", {"a", "b", "c", "d"}, '1')});
  fixture::PowerOnReset();
  ScopedEnv data("ZORBELIX_DATA", "data");
  EXPECT_EQ(PlayLocally({"/L"}), 0);
  EXPECT_TRUE(ScreenHas("Here"));
  EXPECT_FALSE(Exists("ZORBELIX.TOP"));
  EXPECT_TRUE(Exists("data/ZORBELIX.TOP"));

  // A data folder that is needed and not there is said.
  std::remove("ZORBELIX.DAT");
  fixture::PowerOnReset();
  std::remove("door.log");
  ScopedEnv gone("ZORBELIX_DATA", "gone");
  EXPECT_EQ(RunDoor({"/L"}), 1);
  EXPECT_NE(Log().find(": ZORBELIX_DATA=gone cannot be used: no such folder.\n"), std::string::npos)
      << Log();
}

TEST_F(VisitTest, WhatCannotBeUsedEndsTheDoorWithOneLineForTheSysop) {
  fixture::WriteBytes("door32.sys", "2\n-1\n38400\nBBS\n1\nJane Roe\nJROE\n50\nlots\n1\n1\n");
  fixture::WriteBytes("broken.sys", "COM1:\n");
  const struct {
    const char* name;
    std::vector<std::string> parameters;
    std::string said;
    void (*make)() = nullptr;  // before the row runs
  } rows[] = {
      {"ABadLineOfTheDropFileFound",
       {"/D2"},
       "door32.sys line 9 must hold the time left: a whole number, 0 or more (it reads "
       "\"lots\")."},
      {"AMissingLineOfTheDropFileGiven",
       {"-d", "broken.sys"},
       "broken.sys line 2 must hold the baud rate: a whole number, 0 or more (the file ends "
       "before it)."},
      {"ADropFileGivenThatIsNotThere",
       {"--dropfile", "/nowhere/door32.sys", "/L"},
       "The drop file /nowhere/door32.sys cannot be read (DOS error 3)."},
      // Reading these held the door for ever.
      {"ADropFileGivenThatIsAFifo",
       {"-d", "door.fifo"},
       "The drop file door.fifo cannot be read (DOS error 5)."},
      {"ADropFileGivenThatIsADevice",
       {"-d", "/dev/zero"},
       "The drop file /dev/zero cannot be read (DOS error 5)."},
      {"ADropFileGivenOf1GB",
       {"-d", "huge.sys"},
       "The drop file huge.sys cannot be read: it is larger than 64 KiB."},
      // Found before door32.sys, and not taken for none in local play.
      {"AQxDoorsDropFileFoundOf1GB",
       {"/L"},
       "The drop file QXDOORS.DAT cannot be read: it is larger than 64 KiB.",
       [] {
         fixture::WriteBytes("QXDOORS.DAT", "");
         ASSERT_EQ(truncate("QXDOORS.DAT", off_t{1} << 30), 0);
       }},
  };
  ASSERT_EQ(mkfifo("door.fifo", 0666), 0);
  fixture::WriteBytes("huge.sys", "");
  ASSERT_EQ(truncate("huge.sys", off_t{1} << 30), 0);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fixture::PowerOnReset();
    ScopedEnv log("ZORBELIX_LOG", "door.log");
    std::remove("door.log");
    std::remove("ZORBELIX.DAT");
    if (row.make) row.make();
    EXPECT_EQ(RunDoor(row.parameters), 1);
    std::string text = Log();
    EXPECT_NE(text.find(": " + row.said + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find(": end: the door could not go on (the line before says why); exit code 1"),
              std::string::npos)
        << text;
    EXPECT_FALSE(ScreenHas(fixture::DefaultHeader)) << "no game";
  }
}

TEST_F(VisitTest, TheEndAndItsReason) {
  const struct {
    const char* name;
    void (*set)();
    int exit_code;
    std::string reason;
  } rows[] = {
      {"Quit", [] { NoteGameOver("the caller quit"); }, 0, "the caller quit"},
      {"FatalWinsOverANote", [] { NoteGameOver("the caller quit"); }, 5,
       "a fatal I/O error, DOS error 5"},
      {"LocalCtrlC", [] {}, 255, "Ctrl-C on the local keyboard"},
      {"Refused", [] {}, 1, "the door could not go on (the line before says why)"},
      {"SysopKey", [] { DoorState.EndReason = "the sysop sent the caller back (Shift+F1)"; }, 1,
       "the sysop sent the caller back (Shift+F1)"},
      {"TimeOutsHungUp", [] { DoorState.TimeoutRun = 13; }, 0,
       "13 answers timed out in a row; the door hung up"},
      {"CarrierLost", [] { DoorState.RemoteMode = true; }, 0, "the carrier was lost"},
      {"NothingToSay", [] {}, 0, "the door ended"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fixture::PowerOnReset();
    row.set();
    EXPECT_EQ(EndReasonText(row.exit_code), row.reason);
  }
}

}  // namespace
