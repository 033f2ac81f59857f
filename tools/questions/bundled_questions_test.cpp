// The question set that ships with the door must build cleanly and survive a
// dump unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "questions/file_io.h"
#include "questions/source_parser.h"
#include "questions/tool_fixture.h"

namespace {

const std::string kBundled = std::string(ZORBELIX_SOURCE_DIR) + "/data/questions.txt";

TEST(BundledQuestionsTest, HaveNoProblemsAndNoWarnings) {
  if (!std::filesystem::exists(kBundled)) GTEST_SKIP() << kBundled << " is not there yet";
  SourceFile source{kBundled, ""};
  ASSERT_TRUE(ReadWholeFile(kBundled, source.Text, SourceLimits).Ok);
  ParsedSources parsed = ParseSources({source});
  std::string listing;
  for (const SourceProblem& p : parsed.Problems) listing += FormatProblem(p) + "\n";
  EXPECT_EQ(listing, "");
  EXPECT_GT(parsed.Questions.size(), 0u);
}

TEST(BundledQuestionsTest, BuildOfTheirDumpGivesTheSameBytes) {
  if (!std::filesystem::exists(kBundled)) GTEST_SKIP() << kBundled << " is not there yet";
  ToolFolder folder;
  ToolRun built = RunTool({"build", kBundled, "-o", folder.Path("ONE.DAT")});
  ASSERT_EQ(built.Code, 0) << built.Err;
  ToolRun dumped = RunTool({"dump", folder.Path("ONE.DAT"), "-o", folder.Path("back.txt")});
  ASSERT_EQ(dumped.Code, 0) << dumped.Err;
  EXPECT_EQ(dumped.Err, "");
  ToolRun rebuilt = RunTool({"build", folder.Path("back.txt"), "-o", folder.Path("TWO.DAT")});
  ASSERT_EQ(rebuilt.Code, 0) << rebuilt.Err;
  std::string one = folder.Read("ONE.DAT");
  EXPECT_FALSE(one.empty());
  EXPECT_TRUE(folder.Read("TWO.DAT") == one) << "the rebuilt question file differs";
}

}  // namespace
