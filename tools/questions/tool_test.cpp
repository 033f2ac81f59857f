/*
 * Tests the three commands from argument list to exit code, output text and files left behind.
 * Each test writes its inputs into a scratch folder, calls RunTool and compares the messages in
 * full or by their start. kSource serves as the good input and kBadSource as the faulty one.
 * Several tests first build a question file and then dump it, so they need a working build.
 */
#include "questions/tool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "questions/tool_fixture.h"

namespace {

// Good input with the cases a round trip could lose: blanks before and after an answer, a question
// line that is just a marker, an empty answer, lower-case keys and a question of one line.
const std::string kSource =
    "# Two questions with markers, blanks and code page 437 letters.\n"
    "Q: Welches Tier ist größer?\n"
    "Q: ;\n"
    "1: Maus\n"
    "2: Bär \n"
    "3:  Elch\n"
    "4: Wal\n"
    "A: 4\n"
    "\n"
    "q: What is ½ of π, to two places?\n"
    "1: 1.57\n"
    "2: 3.14\n"
    "3: 0.5°\n"
    "4:\n"
    "a: 1\n";

const std::string kBadSource =
    "Q: Which?\n"
    "1: a\n"
    "2: b\n"
    "3: c\n"
    "A: 7\n";

// Moves on by one character after a match, so overlapping matches count too. The pieces searched
// for can begin and end with a line end, which two neighbouring matches would share.
std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++n;
  return n;
}

class ToolTest : public ::testing::Test {
 protected:
  // The test framework makes a new fixture object for each test, so no test sees the files of
  // another.
  ToolFolder folder_;
};

TEST_F(ToolTest, BuildOfADumpGivesTheSameBytes) {
  folder_.Write("first.txt", kSource);
  folder_.Write("second.txt", "Q: A third one\n1: a\n2: b\n3: c\n4: d\nA: 2\n");
  ToolRun built = RunTool({"build", folder_.Path("first.txt"), folder_.Path("second.txt"), "-o",
                           folder_.Path("ONE.DAT")});
  ASSERT_EQ(built.Code, 0) << built.Err;
  EXPECT_EQ(built.Out, "Wrote 3 questions to " + folder_.Path("ONE.DAT") + ".\n");
  std::string one = folder_.Read("ONE.DAT");
  // Two questions from the first source and one from the second make three records, 741 bytes.
  ASSERT_EQ(one.size(), 3u * 247u);

  ToolRun dumped = RunTool({"dump", folder_.Path("ONE.DAT"), "-o", folder_.Path("back.txt")});
  ASSERT_EQ(dumped.Code, 0) << dumped.Err;
  ToolRun to_screen = RunTool({"dump", folder_.Path("ONE.DAT")});
  ASSERT_EQ(to_screen.Code, 0) << to_screen.Err;
  // The dump must be the same text whether it goes to a file or to standard output.
  EXPECT_EQ(to_screen.Out, folder_.Read("back.txt"));
  EXPECT_EQ(Count(to_screen.Out, "\nQ: ;\n"), 1u);
  EXPECT_EQ(Count(to_screen.Out, "\nQ: \\\n"), 2u);  // the one-line questions

  ToolRun rebuilt = RunTool({"build", folder_.Path("back.txt"), "-o", folder_.Path("TWO.DAT")});
  ASSERT_EQ(rebuilt.Code, 0) << rebuilt.Err;
  // Compared inside EXPECT_TRUE so that a failure prints the short note and not two blocks of
  // binary data.
  EXPECT_TRUE(folder_.Read("TWO.DAT") == one) << "the rebuilt file differs";
}

TEST_F(ToolTest, BuildWithProblemsLeavesTheOutputAsItWas) {
  folder_.Write("bad.txt", kBadSource);
  // Known old contents make any write to the output visible below.
  folder_.Write("ZORBELIX.DAT", "the old file");
  ToolRun run = RunTool({"build", folder_.Path("bad.txt"), "-o", folder_.Path("ZORBELIX.DAT")});
  EXPECT_EQ(run.Code, 1);
  EXPECT_EQ(run.Out, "");
  std::string bad = folder_.Path("bad.txt");
  EXPECT_EQ(run.Err, bad + ":1: question has no answer 4 (4:)\n" + bad +
                         ":5: right answer 7 is not one of 1 to 4\n"
                         "2 problems found; " +
                         folder_.Path("ZORBELIX.DAT") + " is not written.\n");
  EXPECT_EQ(folder_.Read("ZORBELIX.DAT"), "the old file");
  // The list of names also shows that no temporary file was left. Capitals sort before small
  // letters, so ZORBELIX.DAT comes first.
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"ZORBELIX.DAT", "bad.txt"}));
}

TEST_F(ToolTest, BuildReplacesAnOldFileKeepingItsMode) {
  folder_.Write("good.txt", kSource);
  folder_.Write("ZORBELIX.DAT", "the old file");
  // A new file would commonly get 0644 or 0600, so finding 0640 afterwards shows that the mode was
  // carried over from the old file.
  chmod(folder_.Path("ZORBELIX.DAT").c_str(), 0640);
  ToolRun run = RunTool({"build", folder_.Path("good.txt"), "-o", folder_.Path("ZORBELIX.DAT")});
  ASSERT_EQ(run.Code, 0) << run.Err;
  EXPECT_EQ(folder_.Read("ZORBELIX.DAT").size(), 2u * 247u);
  struct stat info;
  ASSERT_EQ(stat(folder_.Path("ZORBELIX.DAT").c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"ZORBELIX.DAT", "good.txt"}));
}

TEST_F(ToolTest, AFailedReplaceLeavesNoTemporaryFile) {
  folder_.Write("good.txt", kSource);
  // A non-empty folder where the output should go: the rename over it fails.
  std::filesystem::create_directory(folder_.Path("ZORBELIX.DAT"));
  folder_.Write("ZORBELIX.DAT/keep", "x");
  ToolRun run = RunTool({"build", folder_.Path("good.txt"), "-o", folder_.Path("ZORBELIX.DAT")});
  EXPECT_EQ(run.Code, 1);
  // Searching backwards from position 0 can match only at the start, so this compares a prefix.
  // The rest of the message is the system's reason, which may differ between platforms.
  EXPECT_EQ(
      run.Err.rfind("zorbelix-questions: cannot replace " + folder_.Path("ZORBELIX.DAT") + ": ", 0),
      0u)
      << run.Err;
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"ZORBELIX.DAT", "good.txt"}));
  EXPECT_EQ(folder_.Read("ZORBELIX.DAT/keep"), "x");
}

TEST_F(ToolTest, DumpWarnsAboutBytesAfterTheLastRecord) {
  folder_.Write("good.txt", kSource);
  ASSERT_EQ(RunTool({"build", folder_.Path("good.txt"), "-o", folder_.Path("Q.DAT")}).Code, 0);
  // Two records take 494 bytes, and the six added characters bring the size to the 500 named in
  // the warning.
  folder_.Write("Q.DAT", folder_.Read("Q.DAT") + "extra!");
  ToolRun run = RunTool({"dump", folder_.Path("Q.DAT")});
  EXPECT_EQ(run.Code, 0);
  EXPECT_EQ(run.Err, folder_.Path("Q.DAT") +
                         ": warning: 6 bytes after the last whole record (the size, 500, is not a "
                         "multiple of 247); the door never reads them\n");
  // Both whole records are still dumped in spite of the extra bytes.
  EXPECT_EQ(Count(run.Out, "\nA: "), 2u);
}

TEST_F(ToolTest, DumpRefusesABadRecordAndWritesNothing) {
  folder_.Write("good.txt", kSource);
  ASSERT_EQ(RunTool({"build", folder_.Path("good.txt"), "-o", folder_.Path("Q.DAT")}).Code, 0);
  std::string bytes = folder_.Read("Q.DAT");
  // The second record starts at byte 247. Its last byte, at offset 246, is the right answer, and
  // offset 123 holds the first character of answer 1.
  bytes[247 + 246] = 'x';
  bytes[247 + 123] = '\t';
  folder_.Write("Q.DAT", bytes);
  ToolRun run = RunTool({"dump", folder_.Path("Q.DAT"), "-o", folder_.Path("out.txt")});
  EXPECT_EQ(run.Code, 1);
  std::string name = folder_.Path("Q.DAT") + ": question 2 (record at byte 247): ";
  // Both problems belong to record 2, so the one from decoding comes first and the writer's
  // second. 78h is the 'x' put in above.
  EXPECT_EQ(run.Err,
            name + "the right-answer byte is 78h, not one of '1' to '4'\n" + name +
                "answer 1 holds the control byte 09h at position 1, which has no text form\n"
                "2 problems found; nothing is written.\n");
  EXPECT_EQ(run.Out, "");
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("out.txt")));
}

TEST_F(ToolTest, CheckSummarisesOrListsTheProblems) {
  folder_.Write("good.txt", kSource);
  folder_.Write("same.txt", "Q: Which?\n1: a\n2: b\n3: A\n4: d\nA: 1\n");
  folder_.Write("bad.txt", kBadSource);
  // In the last row the second copy of bad.txt repeats its own two errors and is also a duplicate
  // of the question in the first copy, so 2 and 3 errors make 5. The good file between them adds
  // no message.
  const struct {
    const char* Name;
    std::vector<std::string> Files;
    int Code;
    std::string Out, Err;
  } rows[] = {
      {"Good", {"good.txt"}, 0, "2 questions, no problems.\n", ""},
      {"OneWithAWarning",
       {"same.txt"},
       0,
       "1 question, no problems (1 warning).\n",
       folder_.Path("same.txt") + ":4: warning: answers 1 and 3 are the same\n"},
      {"ProblemsOfTwoFilesInTheirOrder",
       {"bad.txt", "good.txt", "bad.txt"},
       1,
       "",
       folder_.Path("bad.txt") + ":1: question has no answer 4 (4:)\n" + folder_.Path("bad.txt") +
           ":5: right answer 7 is not one of 1 to 4\n" + folder_.Path("bad.txt") +
           ":1: question has no answer 4 (4:)\n" + folder_.Path("bad.txt") +
           ":1: same question as on line 1\n" + folder_.Path("bad.txt") +
           ":5: right answer 7 is not one of 1 to 4\n5 problems found.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    std::vector<std::string> arguments = {"check"};
    // The rows hold bare names, which become full paths here, just as they appear in the expected
    // messages.
    for (const std::string& f : row.Files) arguments.push_back(folder_.Path(f));
    ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.Code, row.Code);
    EXPECT_EQ(run.Out, row.Out);
    EXPECT_EQ(run.Err, row.Err);
  }
}

TEST_F(ToolTest, CommandLine) {
  folder_.Write("good.txt", kSource);
  std::string good = folder_.Path("good.txt");
  std::string missing = folder_.Path("missing.txt");
  folder_.Write("long.txt", "Q: Short\n1: a\n" + std::string(4097, 'x') + "\n");
  std::string long_line = folder_.Path("long.txt");
  // Code 2 rows are faults in the arguments themselves; code 1 rows have a good command line but
  // an input that cannot be read or is too large.
  const struct {
    const char* Name;
    std::vector<std::string> Arguments;
    int Code;
    std::string Says;  // the first line written
  } rows[] = {
      {"Help", {"--help"}, 0, "Usage:"},
      {"HelpAfterACommand", {"build", "-h"}, 0, "Usage:"},
      {"Nothing", {}, 2, "zorbelix-questions: no command given"},
      {"UnknownCommand", {"make", good}, 2, "zorbelix-questions: unknown command make"},
      {"BuildWithoutOutput", {"build", good}, 2, "zorbelix-questions: build needs -o OUTPUT"},
      {"BuildWithoutSource",
       {"build", "-o", "x"},
       2,
       "zorbelix-questions: build needs at least one source file"},
      {"OutputWithoutName", {"build", good, "-o"}, 2, "zorbelix-questions: -o needs a file name"},
      {"OutputTwice",
       {"build", good, "-o", "x", "-o", "y"},
       2,
       "zorbelix-questions: -o given twice"},
      {"CheckWithOutput",
       {"check", good, "-o", "x"},
       2,
       "zorbelix-questions: check writes nothing; -o is for build and dump"},
      {"CheckWithoutSource",
       {"check"},
       2,
       "zorbelix-questions: check needs at least one source file"},
      {"DumpOfTwoFiles",
       {"dump", good, good},
       2,
       "zorbelix-questions: dump takes exactly one question file"},
      {"UnknownOption",
       {"check", "--verbose", good},
       2,
       "zorbelix-questions: unknown option --verbose"},
      {"UnreadableSource",
       {"check", missing},
       1,
       "zorbelix-questions: cannot read " + missing + ": No such file or directory"},
      {"FolderAsSource",
       {"check", folder_.Path("")},
       1,
       "zorbelix-questions: cannot read " + folder_.Path("") + ": Is a directory"},
      {"UnreadableDump",
       {"dump", missing},
       1,
       "zorbelix-questions: cannot read " + missing + ": No such file or directory"},
      // Input without end is an error, never a read until memory runs out.
      {"EndlessSource",
       {"check", "/dev/zero"},
       1,
       "zorbelix-questions: /dev/zero:1: line longer than 4096 bytes"},
      {"EndlessQuestionFile",
       {"dump", "/dev/zero"},
       1,
       "zorbelix-questions: cannot read /dev/zero: larger than 16 MiB"},
      {"OverlongLine",
       {"check", long_line},
       1,
       "zorbelix-questions: " + long_line + ":3: line longer than 4096 bytes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    ToolRun run = RunTool(row.Arguments);
    EXPECT_EQ(run.Code, row.Code);
    // Help goes to the output stream and failures to the error stream. Only the first line is
    // compared, because the usage text can follow it.
    const std::string& said = row.Code == 0 ? run.Out : run.Err;
    EXPECT_EQ(said.substr(0, said.find('\n')), row.Says);
    // A wrong command line must also show the usage, after a blank line.
    if (row.Code == 2) {
      EXPECT_NE(run.Err.find("\nUsage:\n"), std::string::npos);
    }
  }
  // Only the two files written above remain: trying to read missing.txt has not created it.
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"good.txt", "long.txt"}));
}

}  // namespace
