/*
 * Checks the plain and colour bulletins that the top-ten list is written to, both as exact bytes
 * and after failures. Tests put entries into the list in memory, have it written, and read the
 * files back; the colour file is judged line by line against the plain one. The failure tests
 * start from old bulletins and look at which of them survive and which names remain in the folder.
 */
#include <signal.h>
#include <sys/resource.h>

#include <regex>
#include <set>

#include "topten/topten.h"
#include "topten/topten_fixture.h"

namespace {

using topten::Bulletin;
using topten::Entry;
using topten::Padded;

class TopTenBulletins : public TopTenTest {
 protected:
  // A list of three entries and seven placeholders, as it is after a sort.
  static void SetThreeEntries() {
    topten::SetList({{90, Entry(90, "ALPHA")}, {35, Entry(35, "BETA")}, {7, Entry(7, "GAMMA")}});
  }

  // The colour numbers of a colour bulletin, each line checked against the
  // plain line it wraps.
  static std::vector<int> ColourNumbers(const std::string& colour, const std::string& plain) {
    // The pattern asks for a two-digit colour, text free of escape characters and the closing
    // reset, so a cut or nested sequence does not match. A line that fails adds no number, which
    // also upsets the callers' count of 12: two heading lines and ten list lines.
    bool colour_complete = false, plain_complete = false;
    std::vector<std::string> lines = topten::CrLfLines(colour, colour_complete);
    std::vector<std::string> texts = topten::CrLfLines(plain, plain_complete);
    EXPECT_TRUE(colour_complete);
    EXPECT_EQ(lines.size(), texts.size());
    static const std::regex wrapped("\x1b\\[([0-9]{2});40;1m([^\x1b]*)\x1b\\[0;40m");
    std::vector<int> numbers;
    for (std::size_t i = 0; i < lines.size() && i < texts.size(); ++i) {
      std::smatch m;
      if (!std::regex_match(lines[i], m, wrapped)) {
        ADD_FAILURE() << "line " << i + 1 << " is not wrapped: " << lines[i];
        continue;
      }
      EXPECT_EQ(m[2].str(), texts[i]) << "line " << i + 1;
      numbers.push_back(std::stoi(m[1].str()));
    }
    return numbers;
  }
};

TEST_F(TopTenBulletins, PlainBulletinByteForByte) {
  SetThreeEntries();
  WriteTopTenFiles();
  std::string expected =
      ">>>>>> QUIBBLEMORE FOR TORVANEX BBS <<<<<<\r\n"
      "             - Top Ten Review -\r\n"
      " 90% .........................ALPHA..12-22-26\r\n"
      " 35% ..........................BETA..12-22-26\r\n"
      "  7% .........................GAMMA..12-22-26\r\n";
  // Placeholders fill the list up to ten lines after the three entries.
  for (int i = 0; i < 7; ++i) expected += "  0% .................YOUR NAME COULD BE HERE\r\n";
  EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), expected);
}

TEST_F(TopTenBulletins, ColourBulletinWrapsEachLineInAColourFrom31To36) {
  std::multiset<int> seen;
  // Forty writes of 12 lines make 480 draws. If the six colours come up evenly, the chance of
  // missing a given one is (5/6)^480, about 1 in 10^38, so the check below does not fail by luck.
  for (int write = 0; write < 40; ++write) {
    SetThreeEntries();
    WriteTopTenFiles();
    std::vector<int> numbers =
        ColourNumbers(fixture::ReadBytes("ZORBELIX.CLR"), fixture::ReadBytes("ZORBELIX.TOP"));
    ASSERT_EQ(numbers.size(), 12u);
    seen.insert(numbers.begin(), numbers.end());
  }
  for (int n : seen) EXPECT_TRUE(n >= 31 && n <= 36) << n;
  for (int n = 31; n <= 36; ++n) EXPECT_GT(seen.count(n), 0u) << "colour " << n << " never drawn";
}

TEST_F(TopTenBulletins, ALineOf255CharactersKeepsItsColourReset) {
  // The colour sequence adds 10 characters before the text and the reset 7 behind it, 272 in all.
  // A colour line built in a string limited to 255 would lose its reset, and the pattern in
  // ColourNumbers would not match.
  std::string long_line(255, 'W');
  topten::SetList({{0, long_line}});
  WriteTopTenFiles();
  std::vector<int> numbers =
      ColourNumbers(fixture::ReadBytes("ZORBELIX.CLR"), fixture::ReadBytes("ZORBELIX.TOP"));
  EXPECT_EQ(numbers.size(), 12u);
  bool complete = false;
  // Index 2 is the first list line, after the two headings.
  EXPECT_EQ(topten::CrLfLines(fixture::ReadBytes("ZORBELIX.TOP"), complete)[2], long_line);
}

TEST_F(TopTenBulletins, NamesWithAndWithoutADisplayPath) {
  struct Row {
    const char* name;
    bool display_path;
    std::string folder;                 // where the bulletins are, relative to the test's folder
    std::vector<std::string> expected;  // what that folder holds afterwards
  } rows[] = {
      {"NoDisplayPath", false, ".", {"ZORBELIX.CLR", "ZORBELIX.LCK", "ZORBELIX.TOP"}},
      {"DisplayPath", true, "QX/DISPLAY", {"DORBUL1.BBS", "DORBUL1.CLR", "DORBUL1.LCK"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The folder tree goes first because the plain remove in the next line cannot delete a folder
    // that still has files in it.
    std::filesystem::remove_all("QX");
    for (const std::string& n : FolderNames()) std::filesystem::remove(n);
    // Index 2 stands for drive C, so the C:\QX\DISPLAY path of the second row lands in the test's
    // own folder.
    Config().DriveFolders[2] = scratch_.Path();
    if (row.display_path) std::filesystem::create_directories("QX/DISPLAY");
    DoorState.DisplayPathGiven = row.display_path;
    DoorState.DisplayBase = row.display_path ? "C:\\QX\\DISPLAY\\DORBUL1" : "ZORBELIX";
    DoorState.BulletinExtension = row.display_path ? ".BBS" : ".TOP";
    // The name is copied into the record when it is assigned, so changing DoorState alone would
    // leave TopTenText on the previous row's file.
    AssignShared(TopTenText, DoorState.DisplayBase + DoorState.BulletinExtension);
    DoorState.RightCount = 20;
    DoorState.WrongCount = 0;
    DoorState.CallerName = "Named";

    EnterTopTen();

    // The lock file is expected as well: it stays beside the bulletins after the lock is released.
    EXPECT_EQ(FolderNames(row.folder), row.expected);
    if (row.display_path) {
      EXPECT_EQ(FolderNames(), (std::vector<std::string>{"QX"}));
    }
    // The expected names are sorted, which puts the plain bulletin first as .BBS and last as .TOP.
    std::string plain = row.folder + "/" + row.expected[row.display_path ? 0 : 2];
    EXPECT_EQ(fixture::ReadBytes(plain), Bulletin(Padded({Entry(100, "NAMED")})));
  }
}

struct FailureCase {
  const char* name;
  enum { FileSizeLimit, TemporaryIsAFolder } how;
  bool plain_limit_passes;  // for the size limit: the plain bulletin fits under it
  bool plain_replaced;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class TopTenFailedRewrite : public TopTenBulletins,
                            public ::testing::WithParamInterface<FailureCase> {};

// A write that really fails: in a child process whose files may not grow
// past a limit, each write beyond it gets EFBIG, as on a full disk.
TEST_P(TopTenFailedRewrite, LeavesTheOldBulletinsAndNoTemporaryFile) {
  const FailureCase& c = GetParam();
  const std::string old_plain = Bulletin(Padded({Entry(60, "OLD")}));
  const std::string old_colour = "\x1b[31;40;1mOLD COLOUR\x1b[0;40m\r\n";
  fixture::WriteBytes("ZORBELIX.TOP", old_plain);
  fixture::WriteBytes("ZORBELIX.CLR", old_colour);
  // Folders at every name a bulletin is written under first: each is left
  // alone and passed by, and with none free nothing is written.
  std::vector<std::string> folders;
  if (c.how == FailureCase::TemporaryIsAFolder) {
    folders = {"ZORBELIX.$$$"};
    for (char digit = '0'; digit <= '9'; ++digit)
      folders.push_back(std::string("ZORBELIX.$$") + digit);
    for (const std::string& f : folders) std::filesystem::create_directory(f);
  }
  SetThreeEntries();
  const std::string new_plain = Bulletin(topten::ListLines());
  // The colour bulletin is longer than the plain one by its sequences.
  rlim_t limit = c.plain_limit_passes ? new_plain.size() + 20 : 100;

  // The limit is set in the child, so the parent can still write freely. Where the plain bulletin
  // should pass, 20 spare bytes are too few for the colour one, whose sequences add 17 bytes to
  // each of 12 lines, 204 in all. The limit of 100 stops the plain one already.
  pid_t child = StartChild([&] {
    if (c.how == FailureCase::FileSizeLimit) {
      // By default this signal ends the process; ignored, it lets the write return its error to
      // the code under test.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit small = {limit, limit};
      // A distinct exit code makes the parent's check fail if the limit could not be set, so the
      // test cannot pass without a real write failure.
      if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 90;
    }
    WriteTopTenFiles();
    return 0;
  });
  ASSERT_EQ(WaitForChild(child), 0);

  // The two bulletins are replaced separately, plain first: when only the colour write fails, the
  // new plain file stands beside the old colour one.
  EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), c.plain_replaced ? new_plain : old_plain);
  EXPECT_EQ(fixture::ReadBytes("ZORBELIX.CLR"), old_colour);
  std::vector<std::string> expected = folders;
  // No lock file appears here because the child calls WriteTopTenFiles directly, which does not
  // take the lock.
  expected.insert(expected.end(), {"ZORBELIX.CLR", "ZORBELIX.TOP"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderNames(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    TopTen, TopTenFailedRewrite,
    ::testing::Values(FailureCase{"PlainWriteFails", FailureCase::FileSizeLimit, false, false},
                      FailureCase{"ColourWriteFails", FailureCase::FileSizeLimit, true, true},
                      FailureCase{"NoTemporaryNameIsFree", FailureCase::TemporaryIsAFolder, false,
                                  false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(TopTenBulletins, AfterAFailedRewriteTheReviewReadsThePlainBulletin) {
  // The file holds one entry and no placeholders, so the padding expected below must come from
  // reading it back.
  fixture::WriteBytes("ZORBELIX.TOP", Bulletin({Entry(60, "OLD")}));
  chmod("ZORBELIX.TOP", 0444);  // read-only: the rewrite is refused
  topten::SetList({{99, Entry(99, "LOST")}});
  ShowTopTen(ReviewMode::NewEntry);
  // The unsaved LOST entry is gone from memory too: the list is replaced by what the file holds,
  // so the caller sees what was really kept.
  EXPECT_EQ(topten::ListLines(), Padded({Entry(60, "OLD")}));
  EXPECT_EQ(ShownList(), Padded({Entry(60, "OLD")}));
}

TEST_F(TopTenBulletins, NothingIsWrittenWhenTheDisplayFolderIsMissing) {
  DoorState.DisplayPathGiven = true;
  DoorState.DisplayBase = "MISSING\\DORBUL1";
  DoorState.BulletinExtension = DisplayPlainExtension;
  SetThreeEntries();
  WriteTopTenFiles();
  // An empty folder shows both that the missing display folder is not created and that the
  // bulletins do not land here instead.
  EXPECT_EQ(FolderNames(), std::vector<std::string>{});
}

}  // namespace
