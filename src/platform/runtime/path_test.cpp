#include "platform/runtime/path.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitDosPath, Table) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:\\QX\\DISPLAY\\DORBUL1", "C:\\QX\\DISPLAY\\", "DORBUL1", ""},
      {"DORBUL1.TXT", "", "DORBUL1", ".TXT"},
      {"C:NAME.A.B", "C:", "NAME", ".A.B"},
      {"dir/sub/file.x", "dir/sub/", "file", ".x"},
      {"dir.d\\file", "dir.d\\", "file", ""},
      {"", "", "", ""},
      {"\\", "\\", "", ""},
  };
  for (auto c : cases) {
    DosPathParts p = SplitDosPath(c.path);
    EXPECT_EQ(p.Directory.str(), c.dir) << c.path;
    EXPECT_EQ(p.Name.str(), c.name) << c.path;
    EXPECT_EQ(p.Extension.str(), c.ext) << c.path;
  }
}

TEST(UpperCase, OnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("abz AZ 09 \x81\xe1{").str(), "ABZ AZ 09 \x81\xe1{");
}

}  // namespace
