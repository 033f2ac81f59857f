#include "app/check.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <list>

#include "app/app_fixture.h"
#include "platform/dos/dos.h"
#include "scoped_env.h"

namespace {

namespace fs = std::filesystem;

// Every entry under `folder` with its size, to show that nothing was made,
// removed or written.
std::vector<std::string> Everything(const std::string& folder) {
  std::vector<std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    entries.push_back(e.path().string() +
                      (e.is_directory() ? "/" : " " + std::to_string(e.file_size())));
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::string WithPlaces(std::string text, const std::string& here) {
  const std::pair<std::string, std::string> places[] = {
      {"{here}", here},
      {"{user}", getpwuid(geteuid())->pw_name},
      {"{share}", DosProgramFolder() + "../share/quibblemore"},
  };
  for (const auto& [mark, place] : places)
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
      text.replace(at, mark.size(), place);
  return text;
}

const std::string kAllWell =
    "zorbelix --check: all is well: no data folder; question file {here}/ZORBELIX.DAT (1 "
    "question); bulletins {here}/ZORBELIX.TOP and {here}/ZORBELIX.CLR; log on standard error "
    "(the default); no drop file (/L).";

const std::string kDoor32 = "0\n-1\n38400\nSome BBS 1.0\n17\nJane Roe\nJROE\n50\n45\n1\n1\n";

class SetUpCheck : public DoorRunFixture {};

// Each row starts in a folder of its own holding one question and nothing
// else, made to show one problem; the check says that problem and nothing
// more, and leaves every file as it was.
TEST_F(SetUpCheck, EachProblemIsOneLineSayingWhatToDo) {
  using Make = std::function<void(const std::string& here)>;
  const Make nothing = [](const std::string&) {};
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::pair<const char*, std::string>> environment;
    Make make;
    int code;
    std::vector<std::string> said;
  } rows[] = {
      {"AllWellLocally", {"/L"}, {}, nothing, 0, {kAllWell}},
      {"AllWellFromADataFolderWithADoor32Sys",
       {"--data", "{here}/data"},
       {{"ZORBELIX_LOG", "{here}/door.log"}},
       [](const std::string& here) {
         fs::remove(here + "/ZORBELIX.DAT");
         fs::create_directory(here + "/data");
         auto q = fixture::MakeQuestion("Q", "\\", {"a", "b", "c", "d"}, '1');
         fixture::WriteQuestions({q, q}, here + "/data/ZORBELIX.DAT");
         fixture::WriteBytes(here + "/data/ZORBELIX.TOP", "list\r\n");
         fixture::WriteBytes(here + "/data/ZORBELIX.LCK", "");
         fixture::WriteBytes(here + "/door.log", "");
         fixture::WriteBytes(here + "/DOOR32.SYS", kDoor32);
       },
       0,
       {"zorbelix --check: all is well: data folder {here}/data; question file "
        "{here}/data/ZORBELIX.DAT (2 questions); bulletins {here}/data/ZORBELIX.TOP and "
        "{here}/data/ZORBELIX.CLR; log {here}/door.log; drop file {here}/DOOR32.SYS."}},
      {"AGuestNeedsNoDropFile",
       {"--guest"},
       {},
       nothing,
       0,
       {"zorbelix --check: all is well: no data folder; question file {here}/ZORBELIX.DAT (1 "
        "question); bulletins {here}/ZORBELIX.TOP and {here}/ZORBELIX.CLR; log on standard "
        "error (the default); no drop file (--guest)."}},
      {"AWarningIsNoProblem",
       {"/L"},
       {{"ZORBELIX_NOSUCH", "1"}},
       nothing,
       0,
       {"zorbelix --check: warning: ZORBELIX_NOSUCH is not a setting of this door; it is ignored.",
        kAllWell}},
      {"ASettingThatCannotBeUsed",
       {"/L"},
       {{"ZORBELIX_COM2", "bogus"}},
       nothing,
       1,
       {"zorbelix --check: ZORBELIX_COM2=bogus cannot be used: unknown kind \"bogus\" (use "
        "/dev/..., listen:, connect:, fd: or stdio): correct it (zorbelix --help lists every "
        "setting)."}},
      {"ADataFolderThatIsNotThere",
       {"--data", "{here}/gone", "/L"},
       {},
       nothing,
       1,
       {"zorbelix --check: the data folder {here}/gone (--data {here}/gone) cannot be used: no "
        "such folder: make it a folder this user ({user}) can read, or name another."}},
      {"ADataFolderThatIsAFile",
       {"--data", "{here}/plain", "/L"},
       {},
       [](const std::string& here) { fixture::WriteBytes(here + "/plain", "x"); },
       1,
       {"zorbelix --check: the data folder {here}/plain (--data {here}/plain) cannot be used: "
        "not a folder: make it a folder this user ({user}) can read, or name another."}},
      {"NoQuestionFile",
       {"/L"},
       {},
       [](const std::string& here) { fs::remove(here + "/ZORBELIX.DAT"); },
       1,
       {"zorbelix --check: the question file ZORBELIX.DAT is in none of {here}, {share}: put one "
        "in one of them (zorbelix-questions builds one)."}},
      {"AQuestionFileThatIsAFolder",
       {"/L"},
       {},
       [](const std::string& here) {
         fs::remove(here + "/ZORBELIX.DAT");
         fs::create_directory(here + "/ZORBELIX.DAT");
       },
       1,
       {"zorbelix --check: the question file {here}/ZORBELIX.DAT cannot be read (access denied "
        "(5)): make it a file this user ({user}) can read."}},
      {"AQuestionFileWithoutAWholeQuestion",
       {"/L"},
       {},
       [](const std::string& here) {
         fixture::WriteBytes(here + "/ZORBELIX.DAT", std::string(QuestionRecordSize - 1, 'x'));
       },
       1,
       {"zorbelix --check: the question file {here}/ZORBELIX.DAT holds no whole question (each "
        "is 247 bytes): build it again with zorbelix-questions."}},
      // The display path is upper-cased, as under DOS; the folder is found by case.
      {"ABulletinsFolderThatIsNotThere",
       {"/L", "/P", "{here}/gone/top"},
       {},
       nothing,
       1,
       {"zorbelix --check: the bulletins' folder {here}/GONE cannot take new files (path not "
        "found (3)): create it as a folder."}},
      {"ABulletinThatIsAFolder",
       {"/L"},
       {},
       [](const std::string& here) { fs::create_directory(here + "/ZORBELIX.TOP"); },
       1,
       {"zorbelix --check: the bulletin {here}/ZORBELIX.TOP cannot be read (access denied (5)): "
        "make it a file this user ({user}) can read and write."}},
      {"AReadOnlyBulletin",
       {"/L"},
       {},
       [](const std::string& here) {
         fixture::WriteBytes(here + "/ZORBELIX.CLR", "list\r\n");
         chmod((here + "/ZORBELIX.CLR").c_str(), 0444);
       },
       1,
       {"zorbelix --check: the bulletin {here}/ZORBELIX.CLR is read-only, and a visit replaces "
        "it: make it writable (chmod u+w {here}/ZORBELIX.CLR)."}},
      {"ALockFileThatIsAFolder",
       {"/L"},
       {},
       [](const std::string& here) { fs::create_directory(here + "/ZORBELIX.LCK"); },
       1,
       {"zorbelix --check: the lock file {here}/ZORBELIX.LCK cannot be opened for writing "
        "(access denied (5)): remove it (a visit makes it again)."}},
      {"ALogThatIsAFolderNamedInTheConfigFile",
       {"--config", "{here}/site.ini", "/L"},
       {},
       [](const std::string& here) {
         fs::create_directory(here + "/logs");
         fixture::WriteBytes(here + "/site.ini", "[door]\nlog = " + here + "/logs\n");
       },
       1,
       {"zorbelix --check: the log {here}/logs ({here}/site.ini:2: [door] log = {here}/logs) "
        "cannot be opened for appending (access denied (5)): make it a file this user ({user}) "
        "can write."}},
      {"ALogOnADevice",
       {"/L"},
       {{"ZORBELIX_LOG", "/dev/null"}},
       nothing,
       0,
       {"zorbelix --check: all is well: no data folder; question file {here}/ZORBELIX.DAT (1 "
        "question); bulletins {here}/ZORBELIX.TOP and {here}/ZORBELIX.CLR; log /dev/null; no drop "
        "file (/L)."}},
      {"ALogThroughAFile",
       {"/L"},
       {{"ZORBELIX_LOG", "{here}/plain/door.log"}},
       [](const std::string& here) { fixture::WriteBytes(here + "/plain", "x"); },
       1,
       {"zorbelix --check: the log's folder {here}/plain (ZORBELIX_LOG={here}/plain/door.log) "
        "cannot take new files (path not found (3)): create it as a folder."}},
      {"ASerialDeviceThatIsNotThere",
       {"/L"},
       {{"ZORBELIX_COM1", "{here}/ttyS9"}},
       nothing,
       1,
       {"zorbelix --check: the serial device {here}/ttyS9 (ZORBELIX_COM1={here}/ttyS9) is not "
        "there: name the device the modem or cable is on."}},
      {"ASerialDeviceThatIsAFile",
       {"/L"},
       {{"ZORBELIX_COM3", "{here}/plain,modem=on"}},
       [](const std::string& here) { fixture::WriteBytes(here + "/plain", "x"); },
       1,
       {"zorbelix --check: the serial device {here}/plain (ZORBELIX_COM3={here}/plain,modem=on) "
        "is not a device: name the device the modem or cable is on."}},
      {"AGivenDropFileThatIsNotThere",
       {"-d", "{here}/door32.sys"},
       {},
       nothing,
       1,
       {"zorbelix --check: the drop file {here}/door32.sys cannot be read (file not found (2)): "
        "give -d the file the BBS writes before each visit."}},
      {"AFoundDropFileThatCannotBeRead",
       {},
       {},
       [](const std::string& here) { fs::create_directory(here + "/door32.sys"); },
       1,
       {"zorbelix --check: the drop file {here}/door32.sys cannot be read (access denied (5)): "
        "make it a file this user ({user}) can read."}},
      {"ADropFileOf1GB",
       {},
       {},
       [](const std::string& here) {
         fixture::WriteBytes(here + "/door32.sys", "");
         fs::resize_file(here + "/door32.sys", std::uintmax_t{1} << 30);
       },
       1,
       {"zorbelix --check: the drop file {here}/door32.sys is larger than 64 KiB: no BBS writes "
        "one so large, so see what does."}},
      {"ADropFileWithABadLine",
       {},
       {},
       [](const std::string& here) {
         fixture::WriteBytes(here + "/DOOR32.SYS", "9" + kDoor32.substr(1));
       },
       1,
       {"zorbelix --check: the drop file {here}/DOOR32.SYS line 1 must hold the comm type: 0 "
        "local, 1 serial or 2 telnet (it reads \"9\"): see that the BBS writes a whole "
        "DOOR32.SYS."}},
      {"NoDropFile",
       {},
       {},
       nothing,
       1,
       {"zorbelix --check: no drop file in {here} (looked for QXDOORS.DAT, QXMAIN.DAT, "
        "QXMESS.DAT, QXFILE.DAT, DOOR32.SYS and DOOR.SYS, in any case): a BBS writes one before "
        "each visit, so run zorbelix --check in a node's folder or name one with -d (--guest and "
        "/L need none)."}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchFolder scratch;
    scratch.Enter("zorbelix-check");
    const std::string& here = scratch.Path();
    fixture::PowerOnReset();
    fixture::WriteQuestions({fixture::MakeQuestion("Q", "\\", {"a", "b", "c", "d"}, '1')});
    row.make(here);
    std::list<std::string> values;
    std::list<ScopedEnv> environment;
    for (const auto& [name, value] : row.environment)
      environment.emplace_back(name, values.emplace_back(WithPlaces(value, here)).c_str());
    std::vector<std::string> arguments = {"--check"};
    for (const std::string& a : row.arguments) arguments.push_back(WithPlaces(a, here));
    std::string expected;
    for (const std::string& line : row.said) expected += WithPlaces(line, here) + "\n";
    std::vector<std::string> before = Everything(here);

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int code = RunDoor(arguments);
    std::string said = ::testing::internal::GetCapturedStdout();
    std::string told = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(code, row.code);
    EXPECT_EQ(said, expected);
    EXPECT_EQ(told, "") << "every line goes to standard output";
    EXPECT_EQ(Everything(here), before) << "nothing made, removed or written";
    EXPECT_EQ(TrimmedRow(1), "") << "no screen drawn";
  }
}

}  // namespace
