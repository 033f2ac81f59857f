#include "platform/dos/dos_names.h"

#include <climits>

#include "platform/dos/dos_test_fixture.h"

using dostest::ReadBytes;
using dostest::WriteBytes;

namespace {
std::string OpenAndRead(std::string_view name, uint16_t& code) {
  DosHandle h;
  code = DosOpen(name, DosAccessRead | DosShareDenyNone, h);
  if (code != 0) return {};
  char buffer[64];
  uint16_t done = 0;
  DosRead(h, buffer, sizeof buffer, done);
  DosClose(h);
  return std::string(buffer, done);
}
}  // namespace

TEST_F(DosTest, NamesFindTheirFiles) {
  mkdir("Display", 0755);
  mkdir("Display/Sub", 0755);
  WriteBytes("Display/Sub/DorBul1.bbs", "bulletin");
  WriteBytes("QXDOORS.DAT", "drop");
  mkdir("drive_c", 0755);
  mkdir("drive_c/QX", 0755);
  WriteBytes("drive_c/QX/ZORBELIX.LMT", "limits");
  Config().DriveFolders[2] = folder_ + "/drive_c";
  // A file beside the drive's folder that no name on the drive may reach.
  WriteBytes("TOP.TXT", "outside");
  WriteBytes("drive_c/TOP.TXT", "inside");
  struct Case {
    const char* name;
    std::string dos_name;
    uint16_t code;
    const char* contents;
  };
  const Case cases[] = {
      {"exact", "QXDOORS.DAT", 0, "drop"},
      {"other case", "qxdoors.dat", 0, "drop"},
      {"case in every component", "DISPLAY\\SUB\\DORBUL1.BBS", 0, "bulletin"},
      {"forward slashes", "display/sub/dorbul1.bbs", 0, "bulletin"},
      {"mixed and doubled separators", "Display\\/sub\\\\DorBul1.bbs", 0, "bulletin"},
      {"a folder back up", "display\\..\\QXDOORS.DAT", 0, "drop"},
      {"drive letter", "C:\\QX\\ZORBELIX.LMT", 0, "limits"},
      {"drive letter, lower case", "c:\\qx\\zorbelix.lmt", 0, "limits"},
      {"drive without a separator", "C:QX\\ZORBELIX.LMT", 0, "limits"},
      // As in DOS, ".." stops at the drive's top.
      {"up from the drive's top", "C:\\..\\TOP.TXT", 0, "inside"},
      {"up past the drive's top", "C:\\QX\\..\\..\\..\\TOP.TXT", 0, "inside"},
      {"dots on the way", "C:\\.\\QX\\.\\ZORBELIX.LMT", 0, "limits"},
      {"up and down again", "c:/qx/../qx/zorbelix.lmt", 0, "limits"},
      {"host path", folder_ + "/QXDOORS.DAT", 0, "drop"},
      {"unmapped drive", "D:\\QXDOORS.DAT", DosErrPathNotFound, ""},
      {"not a drive", "1:\\QXDOORS.DAT", DosErrPathNotFound, ""},
      {"missing folder", "DISPLAY\\NONE\\DORBUL1.BBS", DosErrPathNotFound, ""},
      {"missing file", "DISPLAY\\SUB\\DORBUL2.BBS", DosErrFileNotFound, ""},
      {"ends at its zero", std::string("QXDOORS.DAT\0.BAK", 16), 0, "drop"},
  };
  for (const Case& c : cases) {
    uint16_t code = 0xFFFF;
    std::string contents = OpenAndRead(c.dos_name, code);
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(contents, c.contents) << c.name;
  }
}

TEST_F(DosTest, ACreatedNameKeepsItsSpelling) {
  DosHandle h;
  ASSERT_EQ(DosCreate("NewFile.Txt", 0, h), 0);
  DosClose(h);
  ASSERT_EQ(DosCreate("NEWFILE.TXT", 0, h), 0) << "the second create finds the first file";
  DosClose(h);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"NewFile.Txt"}));
}

TEST_F(DosTest, AnExactMatchWinsOverOneByCase) {
  WriteBytes("abc", "lower");
  WriteBytes("ABC", "upper");
  WriteBytes("Abc", "mixed");
  uint16_t code;
  EXPECT_EQ(OpenAndRead("abc", code), "lower");
  EXPECT_EQ(OpenAndRead("Abc", code), "mixed");
  EXPECT_EQ(OpenAndRead("aBC", code), "upper") << "by case, the smallest host name";
}

TEST_F(DosTest, CodePageBytesReachTheHostUnchanged) {
  const std::string name =
      "\x81"
      "BER\xE1.TXT";  // üBERß in code page 437
  DosHandle h;
  ASSERT_EQ(DosCreate(name, 0, h), 0);
  DosClose(h);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{name}));
  uint16_t code;
  OpenAndRead(
      "\x81"
      "ber\xE1.txt",
      code);
  EXPECT_EQ(code, 0) << "A-Z fold, other bytes match as they are";
  OpenAndRead(
      "\x9A"
      "BER\xE1.TXT",
      code);
  EXPECT_EQ(code, DosErrFileNotFound) << "no folding beyond ASCII";
}

TEST_F(DosTest, LongNamesAreKeptWholeOrRefused) {
  const std::string long_name = std::string(200, 'L') + ".TXT";
  DosHandle h;
  ASSERT_EQ(DosCreate(long_name, 0, h), 0);
  DosClose(h);
  EXPECT_TRUE(Exists(long_name));

  const std::string too_long = std::string(300, 'M');  // past the host's limit for one name
  EXPECT_EQ(DosCreate(too_long, 0, h), DosErrPathNotFound);
  std::string deep;
  while (deep.size() < PATH_MAX + 10) deep += "D\\";
  deep += "X";
  EXPECT_EQ(DosCreate(deep, 0, h), DosErrPathNotFound);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{long_name})) << "nothing cut, nothing made";
}

TEST_F(DosTest, HostPathForMessages) {
  mkdir("Sub", 0755);
  Config().DriveFolders[2] = "/srv/bbs";
  EXPECT_EQ(DosHostPath("sub\\new.txt"), "Sub/new.txt");
  EXPECT_EQ(DosHostPath("NODIR\\X"), "NODIR/X");
  EXPECT_EQ(DosHostPath("C:\\QX\\A.DAT"), "/srv/bbs/QX/A.DAT");
  EXPECT_EQ(DosHostPath("E:\\A.DAT"), "");
}

TEST(DosPattern, Matching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"QXDOORS.DAT", "qxdoors.dat", true},
      {"QXDOORS.DAT", "QXDOORS.DA", false},
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*", "README", true},
      {"*", "QXDOORS.DAT", false},
      {"*.DAT", "QXMAIN.DAT", true},
      {"*.DAT", "QXMAIN.DATA", false},
      {"QX*.DAT", "QXFILE.dat", true},
      {"QX*.DAT", "XQFILE.DAT", false},
      {"QX*X.DAT", "QXFILE.DAT", true},  // '*' takes the rest of its part
      {"QX????.DAT", "QXMAIN.DAT", true},
      {"QX????.DAT", "QXDOORS.DAT", false},
      {"QXMAIN??.DAT", "QXMAIN.DAT", true},  // '?' may match nothing at the end
      {"Q?MAIN.DAT", "QMAIN.DAT", false},
      {"ARCHIVE.TAR.GZ", "archive.tar.gz", true},
      {"*.GZ", "archive.tar.gz", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DosPatternMatches(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

TEST_F(DosTest, FindFirst) {
  WriteBytes("QXMESS.DAT", "12345");
  WriteBytes("qxmain.dat", "1");
  mkdir("QXFILE.DAT", 0755);
  WriteBytes(".hidden.dat", "");
  WriteBytes("FIXED.DAT", "");
  chmod("FIXED.DAT", 0444);
  mkdir("Sub", 0755);
  WriteBytes("Sub/INNER.TXT", "abc");
  Config().DriveFolders[2] = folder_ + "/Sub";
  struct Case {
    const char* name;
    const char* pattern;
    uint8_t attributes;
    uint16_t code;
    const char* found;
    uint8_t found_attributes;
  };
  const Case cases[] = {
      {"a file by name", "QXMESS.DAT", 0, 0, "QXMESS.DAT", DosAttrArchive},
      {"a file by case", "QXMAIN.DAT", 0, 0, "qxmain.dat", DosAttrArchive},
      {"a folder without 10h", "QXFILE.DAT", 0, DosErrNoMoreFiles, "", 0},
      {"a folder with 63", "QXFILE.DAT", 63, 0, "QXFILE.DAT", DosAttrDirectory},
      {"missing", "QXDOORS.DAT", 63, DosErrNoMoreFiles, "", 0},
      {"hidden without 02h", ".HIDDEN.DAT", 0, DosErrNoMoreFiles, "", 0},
      {"hidden with 02h", ".HIDDEN.DAT", DosAttrHidden, 0, ".hidden.dat",
       DosAttrHidden | DosAttrArchive},
      {"read-only always", "FIXED.DAT", 0, 0, "FIXED.DAT", DosAttrReadOnly | DosAttrArchive},
      {"a pattern, smallest name first", "*.DAT", 0, 0, "FIXED.DAT",
       DosAttrReadOnly | DosAttrArchive},
      {"in a folder", "SUB\\*.TXT", 0, 0, "INNER.TXT", DosAttrArchive},
      {"on a drive", "C:\\inner.txt", 0, 0, "INNER.TXT", DosAttrArchive},
      {"the volume label", "*.*", DosAttrVolume, DosErrNoMoreFiles, "", 0},
      {"missing folder", "NONE\\*.*", 63, DosErrPathNotFound, "", 0},
      {"a file as the folder", "QXMESS.DAT\\*.*", 63, DosErrPathNotFound, "", 0},
      {"wildcards in the folder", "S*\\INNER.TXT", 63, DosErrPathNotFound, "", 0},
      {"unmapped drive", "D:\\*.*", 63, DosErrPathNotFound, "", 0},
  };
  for (const Case& c : cases) {
    DosFound found;
    EXPECT_EQ(DosFindFirst(c.pattern, c.attributes, found), c.code) << c.name;
    EXPECT_EQ(found.Name, c.found) << c.name;
    EXPECT_EQ(found.Attributes, c.found_attributes) << c.name;
  }
  DosFound found;
  ASSERT_EQ(DosFindFirst("QXMESS.DAT", 0, found), 0);
  EXPECT_EQ(found.Size, 5u);
}

TEST_F(DosTest, FindNextGoesOnWithTheSearch) {
  WriteBytes("b.zxl", "");
  WriteBytes("A.ZXL", "");
  WriteBytes("c.zxl", "");
  WriteBytes("other.pkt", "");
  WriteBytes(".hidden.zxl", "");
  mkdir("d.zxl", 0755);
  WriteBytes("Case", "");
  WriteBytes("CASE", "");
  WriteBytes("case", "");
  struct Case {
    const char* name;
    const char* pattern;
    uint8_t attributes;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"by name", "*.ZXL", 0, {"A.ZXL", "b.zxl", "c.zxl"}},
      {"with folders and hidden entries",
       "*.zxl",
       63,
       {".hidden.zxl", "A.ZXL", "b.zxl", "c.zxl", "d.zxl"}},
      {"the one spelt as asked first", "case", 0, {"case", "CASE", "Case"}},
      {"none", "*.none", 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    DosFound found;
    for (uint16_t code = DosFindFirst(c.pattern, c.attributes, found); code == 0;
         code = DosFindNext(found))
      names.push_back(found.Name);
    EXPECT_EQ(names, c.found) << c.name;
    EXPECT_EQ(DosFindNext(found), DosErrNoMoreFiles) << c.name;
  }
  // An entry removed during the search is passed by; the rest still come.
  DosFound found;
  ASSERT_EQ(DosFindFirst("*.ZXL", 0, found), 0);
  unlink("A.ZXL");
  unlink("b.zxl");
  ASSERT_EQ(DosFindNext(found), 0);
  EXPECT_EQ(found.Name, "c.zxl");
}

TEST_F(DosTest, MakeDirectory) {
  WriteBytes("FILE", "");
  struct Case {
    const char* name;
    const char* folder;
    uint16_t code;
  } cases[] = {
      {"new", "NEW", 0},
      {"in a folder", "NEW\\INNER", 0},
      {"there already", "NEW", DosErrAccessDenied},
      {"a file there", "FILE", DosErrAccessDenied},
      {"no folder to go in", "NONE\\INNER", DosErrPathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(DosMakeDirectory(c.folder), c.code) << c.name;
  DosFound found;
  EXPECT_EQ(DosFindFirst("NEW\\INNER", DosAttrDirectory, found), 0);
  EXPECT_EQ(found.Attributes & DosAttrDirectory, DosAttrDirectory);
}
