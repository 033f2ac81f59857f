#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos_test_fixture.h"

using dostest::Exists;
using dostest::ReadBytes;
using dostest::WriteBytes;

namespace {

// A lock file is opened as it stands, or made only when asked to: asking
// whether it could be opened leaves nothing behind.
TEST_F(DosTest, TheLockFileIsMadeOnlyWhenAskedTo) {
  mkdir("SUB", 0755);
  WriteBytes("HELD.LCK", "kept");
  WriteBytes("PLAIN.TXT", "x");
  symlink("HELD.LCK", "LINKED.LCK");
  const struct {
    const char* name;
    const char* file;
    MissingLockFile missing;
    uint16_t code;
    bool there_after;  // something stands at the name afterwards
  } rows[] = {
      {"MissingIsMade", "NEW.LCK", MissingLockFile::Make, 0, true},
      {"MissingIsLeftMissing", "NEW.LCK", MissingLockFile::Leave, DosErrFileNotFound, false},
      {"MissingFolderIsLeft", "NODIR\\NEW.LCK", MissingLockFile::Leave, DosErrPathNotFound, false},
      {"AFileAsAFolder", "PLAIN.TXT\\NEW.LCK", MissingLockFile::Leave, DosErrPathNotFound, false},
      {"ExistingIsOpened", "HELD.LCK", MissingLockFile::Leave, 0, true},
      {"AFolderIsRefused", "SUB", MissingLockFile::Leave, DosErrAccessDenied, true},
      {"ALinkIsRefused", "LINKED.LCK", MissingLockFile::Leave, DosErrAccessDenied, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::remove("NEW.LCK");
    DosHandle h = 0;
    EXPECT_EQ(DosOpenLockFile(row.file, h, row.missing), row.code);
    if (row.code == 0) {
      EXPECT_EQ(DosClose(h), 0);
    }
    std::string host = row.file;
    for (char& c : host)
      if (c == '\\') c = '/';
    EXPECT_EQ(Exists(host), row.there_after);
  }
  EXPECT_EQ(ReadBytes("HELD.LCK"), "kept") << "opening a lock file writes nothing";
}

}  // namespace
