// The replacing write with bytes of any length, and a list read back with
// its title: what the league's files and bulletins go through.
#include "topten/list_bulletin.h"

#include "topten/topten.h"
#include "topten/topten_fixture.h"

namespace {

using ListBulletin = TopTenTest;

TEST_F(ListBulletin, BytesOfAnyLengthReplaceTheFileWhole) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i % 256);
  fixture::WriteBytes("STATE.DAT", "old");
  TextFileRecord file;
  EXPECT_EQ(ReplaceFileWith(file, "STATE.DAT", bytes), 0);
  EXPECT_EQ(fixture::ReadBytes("STATE.DAT"), bytes);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"STATE.DAT"}) << "no temporary is left";
}

TEST_F(ListBulletin, AFileThatCannotBeWrittenLeavesTheOldOne) {
  fixture::WriteBytes("STATE.DAT", "old");
  TextFileRecord file;
  EXPECT_EQ(ReplaceFileWith(file, "NONE\\STATE.DAT", "new"), DosErrPathNotFound);
  EXPECT_EQ(fixture::ReadBytes("STATE.DAT"), "old");
}

TEST_F(ListBulletin, TheTitleIsReadWithTheLinesWithoutControlBytes) {
  fixture::WriteBytes("LIST.TOP",
                      topten::Bulletin({topten::Entry(50, "ONE")})
                          .replace(44, std::string(ReviewTitle).size(), "  - Our\x07 list -"));
  PString lines[TopTenSize + 1];
  for (PString& line : lines) line = "kept";
  PString title;
  TextFileRecord file;
  AssignShared(file, "LIST.TOP");
  TextReset(file);
  ASSERT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadListLines(file, lines, &title), 0);
  EXPECT_EQ(title.str(), "  - Our. list -");
  EXPECT_EQ(lines[1].str(), topten::Entry(50, "ONE"));
  EXPECT_EQ(lines[2].str(), "kept");
}

}  // namespace
