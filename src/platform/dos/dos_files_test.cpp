#include <fcntl.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include "platform/dos/dos_test_fixture.h"
#include "platform/dos/share_matrix.h"
#include "socket_file.h"

using dostest::ReadBytes;
using dostest::WriteBytes;

namespace {
constexpr uint8_t kAllModes[15] = {0x00, 0x01, 0x02, 0x10, 0x11, 0x12, 0x20, 0x21,
                                   0x22, 0x30, 0x31, 0x32, 0x40, 0x41, 0x42};

std::string Hex(uint8_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", mode);
  return text;
}

std::string ReadAll(DosHandle h) {
  std::string bytes;
  char buffer[100];
  uint16_t done = 0;
  while (DosRead(h, buffer, sizeof buffer, done) == 0 && done > 0) bytes.append(buffer, done);
  return bytes;
}

uint16_t Write(DosHandle h, std::string_view bytes) {
  uint16_t done = 0;
  uint16_t code = DosWrite(h, bytes.data(), static_cast<uint16_t>(bytes.size()), done);
  EXPECT_TRUE(code != 0 || done == bytes.size());
  return code;
}
}  // namespace

// Two handles of one process are two open descriptions, so they meet the
// matrix exactly as two processes do.
TEST_F(DosTest, RealHandlesFollowTheMatrixForEveryPair) {
  WriteBytes("SHARED.DAT", "data");
  for (uint8_t held : kAllModes) {
    for (uint8_t next : kAllModes) {
      DosHandle first, second;
      ASSERT_EQ(DosOpen("SHARED.DAT", held, first), 0) << Hex(held);
      uint16_t code = DosOpen("SHARED.DAT", next, second);
      if (DosShareAllows(held, next)) {
        EXPECT_EQ(code, 0) << "held " << Hex(held) << ", new " << Hex(next);
        if (code == 0) DosClose(second);
      } else {
        EXPECT_EQ(code, DosErrSharingViolation) << "held " << Hex(held) << ", new " << Hex(next);
      }
      EXPECT_EQ(DosClose(first), 0);
    }
  }
}

TEST_F(DosTest, CompatReadOfAReadOnlyFileCountsAsDenyWrite) {
  WriteBytes("FIXED.DAT", "data");
  chmod("FIXED.DAT", 0444);
  DosHandle compat, other;
  ASSERT_EQ(DosOpen("FIXED.DAT", 0x00, compat), 0);
  EXPECT_EQ(DosOpen("FIXED.DAT", DosAccessRead | DosShareDenyWrite, other), 0);
  DosClose(other);
  EXPECT_EQ(DosOpen("FIXED.DAT", DosAccessRead | DosShareDenyNone, other), 0);
  DosClose(other);
  // A writer is refused by the attribute before any share test.
  EXPECT_EQ(DosOpen("FIXED.DAT", DosAccessWrite | DosShareDenyNone, other), DosErrAccessDenied);
}

TEST_F(DosTest, DenyWriteHolderInAnotherProcess) {
  WriteBytes("ZORBELIX.DAT", "questions");
  DosHandle held;
  ASSERT_EQ(DosOpen("ZORBELIX.DAT", DosAccessRead | DosShareDenyWrite, held), 0);
  std::vector<uint16_t> results = dostest::InChild([](std::vector<uint16_t>& out) {
    std::vector<DosHandle> readers;
    for (uint8_t mode : {0x02, 0x01, 0x41, 0x00, 0x40, 0x20, 0x40, 0x20, 0x40}) {
      DosHandle h;
      uint16_t code = DosOpen("ZORBELIX.DAT", mode, h);
      out.push_back(code);
      if (code == 0) readers.push_back(h);
    }
  });
  EXPECT_EQ(results, (std::vector<uint16_t>{32, 32, 32, 32, 0, 0, 0, 0, 0}));

  DosClose(held);
  results = dostest::InChild([](std::vector<uint16_t>& out) {
    DosHandle h;
    out.push_back(DosOpen("ZORBELIX.DAT", DosAccessReadWrite, h));
    out.push_back(DosOpen("zorbelix.dat", DosAccessWrite | DosShareDenyNone, h));
  });
  EXPECT_EQ(results, (std::vector<uint16_t>{0, 32}));
}

TEST_F(DosTest, AChildsHandleGoesWhenTheChildEnds) {
  WriteBytes("BULLETIN.TOP", "x");
  dostest::HeldByChild child("BULLETIN.TOP", DosAccessRead | DosShareDenyAll);
  ASSERT_EQ(child.OpenResult(), 0);
  DosHandle h;
  EXPECT_EQ(DosOpen("BULLETIN.TOP", DosAccessRead | DosShareDenyNone, h), DosErrSharingViolation);
  EXPECT_EQ(DosCreate("BULLETIN.TOP", 0, h), DosErrSharingViolation);
  EXPECT_EQ(ReadBytes("BULLETIN.TOP"), "x") << "a refused create must not cut the file";
  child.Release();
  EXPECT_EQ(DosOpen("BULLETIN.TOP", DosAccessRead | DosShareDenyNone, h), 0);
}

// A node whose user may only read the file gets a read-only descriptor,
// which can hold share markers but not take the gate.
TEST_F(DosTest, ANodeThatMayOnlyReadSharesToo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to open as another user";
  constexpr int kNobody = 65534;
  chmod(folder_.c_str(), 0755);
  WriteBytes("ZORBELIX.DAT", "questions");
  chmod("ZORBELIX.DAT", 0644);
  DosHandle writer;
  ASSERT_EQ(DosOpen("ZORBELIX.DAT", DosAccessReadWrite | DosShareDenyNone, writer), 0);
  std::vector<uint16_t> results = dostest::InChild([](std::vector<uint16_t>& out) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return;
    DosHandle h;
    out.push_back(DosOpen("ZORBELIX.DAT", DosAccessRead | DosShareDenyWrite, h));
    out.push_back(DosOpen("ZORBELIX.DAT", DosAccessRead | DosShareDenyNone, h));
    out.push_back(DosLockExclusive(h));
    out.push_back(DosOpen("ZORBELIX.DAT", DosAccessReadWrite | DosShareDenyNone, h));
  });
  EXPECT_EQ(results, (std::vector<uint16_t>{32, 0, 5, 5}));
  DosClose(writer);

  dostest::HeldByChild reader("ZORBELIX.DAT", DosAccessRead | DosShareDenyWrite, kNobody);
  ASSERT_EQ(reader.OpenResult(), 0);
  EXPECT_EQ(DosOpen("ZORBELIX.DAT", DosAccessReadWrite | DosShareDenyNone, writer),
            DosErrSharingViolation);
  EXPECT_EQ(DosOpen("ZORBELIX.DAT", DosAccessRead | DosShareDenyWrite, writer), 0);
}

TEST_F(DosTest, ExclusiveLockSerializesReadModifyWrite) {
  WriteBytes("COUNTER.LCK", std::string(4, '\0'));
  constexpr int kChildren = 4;
  constexpr int kRounds = 100;
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    children.push_back(StartChild([] {
      DosHandle h;
      if (DosOpen("COUNTER.LCK", DosAccessReadWrite | DosShareDenyNone, h) != 0) return 1;
      for (int i = 0; i < kRounds; ++i) {
        if (DosLockExclusive(h) != 0) return 2;
        uint32_t value = 0, pos;
        uint16_t done;
        DosSeek(h, 0, 0, pos);
        DosRead(h, &value, 4, done);
        ++value;
        DosSeek(h, 0, 0, pos);
        DosWrite(h, &value, 4, done);
        if (DosUnlock(h) != 0) return 3;
      }
      return 0;
    }));
  }
  for (pid_t pid : children) EXPECT_EQ(WaitForChild(pid), 0);
  std::string bytes = ReadBytes("COUNTER.LCK");
  uint32_t value = 0;
  std::memcpy(&value, bytes.data(), 4);
  EXPECT_EQ(value, static_cast<uint32_t>(kChildren * kRounds));
}

TEST_F(DosTest, ExclusiveLockIsGivenUpWithTheHandle) {
  WriteBytes("TOP.LCK", "");
  DosHandle h;
  ASSERT_EQ(DosOpen("TOP.LCK", DosAccessReadWrite | DosShareDenyNone, h), 0);
  ASSERT_EQ(DosLockExclusive(h), 0);
  // The lock byte lies beyond the data: others still read and write.
  std::vector<uint16_t> results = dostest::InChild([](std::vector<uint16_t>& out) {
    DosHandle other;
    out.push_back(DosOpen("TOP.LCK", DosAccessReadWrite | DosShareDenyNone, other));
    out.push_back(Write(other, "abc"));
  });
  EXPECT_EQ(results, (std::vector<uint16_t>{0, 0}));
  DosClose(h);
  results = dostest::InChild([](std::vector<uint16_t>& out) {
    DosHandle other;
    out.push_back(DosOpen("TOP.LCK", DosAccessReadWrite | DosShareDenyNone, other));
    out.push_back(DosLockExclusive(other));
  });
  EXPECT_EQ(results, (std::vector<uint16_t>{0, 0}));
}

TEST_F(DosTest, OpenRefusals) {
  mkdir("SUB", 0755);
  mkdir("EMPTY", 0755);
  WriteBytes("PLAIN.TXT", "x");
  struct Case {
    const char* name;
    const char* file;
    uint8_t mode;
    uint16_t code;
  };
  const Case cases[] = {
      {"missing file", "NONE.DAT", 0x40, DosErrFileNotFound},
      {"missing folder", "NODIR\\NONE.DAT", 0x40, DosErrPathNotFound},
      {"a file as a folder", "PLAIN.TXT\\X", 0x40, DosErrPathNotFound},
      {"unmapped drive", "Q:\\X.DAT", 0x40, DosErrPathNotFound},
      {"folder for reading", "SUB", 0x40, DosErrAccessDenied},
      {"folder for writing", "EMPTY", 0x42, DosErrAccessDenied},
      {"access 3", "PLAIN.TXT", 0x03, DosErrInvalidAccess},
      {"sharing 5", "PLAIN.TXT", 0x50, DosErrInvalidAccess},
      {"empty name", "", 0x40, DosErrFileNotFound},
  };
  for (const Case& c : cases) {
    DosHandle h = 0;
    EXPECT_EQ(DosOpen(c.file, c.mode, h), c.code) << c.name;
  }
}

// Reading a FIFO without a writer, or a device, could hold the door for
// ever: whatever is not a file is refused as DOS refuses a folder, and
// nothing is waited for or changed on the way.
TEST_F(DosTest, WhatIsNotAFileIsRefusedAsAFolderIs) {
  mkdir("FOLDER", 0755);
  ASSERT_EQ(mkfifo("FIFO", 0666), 0);
  SocketFile socket_file("SOCKET");
  ASSERT_TRUE(socket_file.Bound());
  WriteBytes("NEW.$$$", "new list");
  enum class Call { OpenToRead, OpenToWrite, Create, RenameOver };
  struct Case {
    const char* Row;
    const char* Name;
    Call What;
  };
  // No device as a rename's target: on the old code the row would replace it.
  const Case cases[] = {
      {"folder, open to read", "FOLDER", Call::OpenToRead},
      {"FIFO, open to read", "FIFO", Call::OpenToRead},
      {"FIFO, open to write", "FIFO", Call::OpenToWrite},
      {"FIFO, create", "FIFO", Call::Create},
      {"FIFO, rename over", "FIFO", Call::RenameOver},
      {"socket, open to read", "SOCKET", Call::OpenToRead},
      {"socket, create", "SOCKET", Call::Create},
      {"socket, rename over", "SOCKET", Call::RenameOver},
      {"device, open to read", "/dev/zero", Call::OpenToRead},
      {"device, open to write", "/dev/null", Call::OpenToWrite},
      {"device, create", "/dev/null", Call::Create},
  };
  for (const Case& c : cases) {
    DosHandle h = 0;
    uint16_t code = 0xFFFF;
    switch (c.What) {
      case Call::OpenToRead:
        code = DosOpen(c.Name, DosAccessRead | DosShareDenyNone, h);
        break;
      case Call::OpenToWrite:
        code = DosOpen(c.Name, DosAccessWrite | DosShareDenyNone, h);
        break;
      case Call::Create:
        code = DosCreate(c.Name, 0, h);
        break;
      case Call::RenameOver:
        code = DosRename("NEW.$$$", c.Name);
        break;
    }
    EXPECT_EQ(code, DosErrAccessDenied) << c.Row;
    if (code == 0 && c.What != Call::RenameOver) DosClose(h);
  }
  struct stat st;
  EXPECT_TRUE(lstat("FIFO", &st) == 0 && S_ISFIFO(st.st_mode)) << "the FIFO stays";
  EXPECT_TRUE(lstat("SOCKET", &st) == 0 && S_ISSOCK(st.st_mode)) << "the socket stays";
  EXPECT_EQ(ReadBytes("NEW.$$$"), "new list") << "the file to rename stays";
}

TEST_F(DosTest, HandlesStartAtFiveAndRunOutWithFour) {
  WriteBytes("MANY.DAT", "x");
  std::vector<DosHandle> handles;
  DosHandle h = 0;
  uint16_t code = 0;
  while ((code = DosOpen("MANY.DAT", DosAccessRead | DosShareDenyNone, h)) == 0)
    handles.push_back(h);
  EXPECT_EQ(code, DosErrTooManyOpenFiles);
  ASSERT_FALSE(handles.empty());
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(DosCreate("NEW.DAT", 0, h), DosErrTooManyOpenFiles);
  EXPECT_FALSE(Exists("NEW.DAT"));
  DosClose(handles[3]);
  ASSERT_EQ(DosOpen("MANY.DAT", DosAccessRead | DosShareDenyNone, h), 0);
  EXPECT_EQ(h, handles[3]) << "the lowest free number is reused";
}

TEST_F(DosTest, InvalidHandles) {
  WriteBytes("A.DAT", "x");
  DosHandle closed;
  ASSERT_EQ(DosOpen("A.DAT", 0x40, closed), 0);
  DosClose(closed);
  uint8_t byte;
  uint16_t done;
  uint32_t pos;
  for (DosHandle h : {DosHandle{0}, DosHandle{4}, closed, DosHandle{0xFFFF}}) {
    EXPECT_EQ(DosRead(h, &byte, 1, done), DosErrInvalidHandle) << h;
    EXPECT_EQ(DosWrite(h, &byte, 1, done), DosErrInvalidHandle) << h;
    EXPECT_EQ(DosSeek(h, 0, 0, pos), DosErrInvalidHandle) << h;
    EXPECT_EQ(DosClose(h), DosErrInvalidHandle) << h;
    EXPECT_EQ(DosCommit(h), DosErrInvalidHandle) << h;
  }
}

TEST_F(DosTest, AccessIsKeptByTheHandle) {
  WriteBytes("A.DAT", "abc");
  DosHandle reader, writer;
  ASSERT_EQ(DosOpen("A.DAT", DosAccessRead | DosShareDenyNone, reader), 0);
  ASSERT_EQ(DosOpen("A.DAT", DosAccessWrite | DosShareDenyNone, writer), 0);
  uint8_t byte = 'z';
  uint16_t done = 9;
  EXPECT_EQ(DosWrite(reader, &byte, 1, done), DosErrAccessDenied);
  EXPECT_EQ(DosRead(writer, &byte, 1, done), DosErrAccessDenied);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(ReadBytes("A.DAT"), "abc");
}

TEST_F(DosTest, ReadWriteAndSeek) {
  DosHandle h;
  ASSERT_EQ(DosCreate("DATA.BIN", 0, h), 0);
  ASSERT_EQ(Write(h, "0123456789"), 0);
  struct Case {
    const char* name;
    int32_t offset;
    uint8_t method;
    uint16_t code;
    uint32_t position;  // where the next read starts when code is 0
  };
  // Run in order: method 1 counts from where the row before left off.
  const Case cases[] = {
      {"from the start", 3, 0, 0, 3},
      {"from here", 2, 1, 0, 5},
      {"back from here", -4, 1, 0, 1},
      {"from the end", -2, 2, 0, 8},
      {"past the end", 5, 2, 0, 15},
      {"before the start", -1, 0, DosErrSeek, 15},
      {"before the start from the end", -11, 2, DosErrSeek, 15},
      {"unknown method", 0, 3, DosErrInvalidFunction, 15},
  };
  for (const Case& c : cases) {
    uint32_t position = 12345;
    EXPECT_EQ(DosSeek(h, c.offset, c.method, position), c.code) << c.name;
    if (c.code == 0) {
      EXPECT_EQ(position, c.position) << c.name;
    }
    uint32_t here = 0;
    DosSeek(h, 0, 1, here);
    EXPECT_EQ(here, c.position) << c.name << ": a refused seek moves nothing";
  }
  uint32_t pos;
  DosSeek(h, 7, 0, pos);
  char buffer[10];
  uint16_t done = 0;
  EXPECT_EQ(DosRead(h, buffer, sizeof buffer, done), 0);
  EXPECT_EQ(std::string(buffer, done), "789");
  EXPECT_EQ(DosRead(h, buffer, sizeof buffer, done), 0);
  EXPECT_EQ(done, 0) << "at the end a read gives nothing and no error";
  EXPECT_EQ(DosCommit(h), 0);
  DosClose(h);
  EXPECT_EQ(ReadBytes("DATA.BIN"), "0123456789");
}

TEST_F(DosTest, WritingNothingEndsTheFileAtThePosition) {
  DosHandle h;
  ASSERT_EQ(DosCreate("CUT.DAT", 0, h), 0);
  Write(h, "0123456789");
  uint32_t pos;
  uint16_t done = 7;
  DosSeek(h, 4, 0, pos);
  EXPECT_EQ(DosWrite(h, "", 0, done), 0);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(ReadBytes("CUT.DAT"), "0123");
  DosSeek(h, 6, 0, pos);
  EXPECT_EQ(DosWrite(h, "", 0, done), 0);
  EXPECT_EQ(ReadBytes("CUT.DAT"), std::string("0123\0\0", 6)) << "and extends it, as DOS does";
}

// A file that may grow no more is refused by the kernel as a full disk
// refuses it (EFBIG, for root too); the DOS layer opens no device such as
// /dev/full.
TEST_F(DosTest, AFullDiskIsAShortWriteThatCommitReports) {
  DosHandle h;
  ASSERT_EQ(DosCreate("FULL.DAT", 0, h), 0);
  std::vector<uint16_t> results = dostest::InChild([h](std::vector<uint16_t>& out) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit none{0, 0};
    if (setrlimit(RLIMIT_FSIZE, &none) != 0) return;
    uint16_t done = 9;
    out.push_back(DosWrite(h, "abc", 3, done));
    out.push_back(done);
    out.push_back(DosCommit(h));
  });
  EXPECT_EQ(results, (std::vector<uint16_t>{0, 0, DosErrDiskFull}));
  EXPECT_EQ(ReadBytes("FULL.DAT"), "");
}

TEST_F(DosTest, CreateCutsOrMakesAFile) {
  WriteBytes("OLD.TXT", "old contents");
  DosHandle h;
  ASSERT_EQ(DosCreate("OLD.TXT", 0, h), 0);
  EXPECT_EQ(ReadBytes("OLD.TXT"), "");
  Write(h, "new");
  uint32_t pos;
  DosSeek(h, 0, 0, pos);
  EXPECT_EQ(ReadAll(h), "new") << "a created handle reads too";
  DosClose(h);
  EXPECT_EQ(ReadBytes("OLD.TXT"), "new");

  ASSERT_EQ(DosCreate("FRESH.TXT", 0, h), 0);
  DosHandle other;
  EXPECT_EQ(DosOpen("FRESH.TXT", DosAccessRead | DosShareDenyNone, other), DosErrSharingViolation)
      << "a created handle is in compatibility mode";
  EXPECT_EQ(DosOpen("FRESH.TXT", DosAccessRead, other), 0);
}

TEST_F(DosTest, ReadOnlyAttribute) {
  DosHandle h;
  ASSERT_EQ(DosCreate("LOCKED.TXT", DosAttrReadOnly, h), 0);
  EXPECT_EQ(Write(h, "still writable through the creating handle"), 0);
  DosClose(h);
  struct stat st;
  ASSERT_EQ(stat("LOCKED.TXT", &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(DosOpen("LOCKED.TXT", DosAccessReadWrite, h), DosErrAccessDenied);
  EXPECT_EQ(DosCreate("LOCKED.TXT", 0, h), DosErrAccessDenied);
  EXPECT_EQ(DosDelete("LOCKED.TXT"), DosErrAccessDenied);
  EXPECT_EQ(DosOpen("LOCKED.TXT", DosAccessRead, h), 0);
  EXPECT_EQ(ReadAll(h), "still writable through the creating handle");
  EXPECT_EQ(DosCreate("X", DosAttrDirectory, h), DosErrAccessDenied);
  EXPECT_EQ(DosCreate("X", DosAttrVolume, h), DosErrAccessDenied);
  EXPECT_FALSE(Exists("X"));
}

TEST_F(DosTest, RenameReplacesTheTarget) {
  WriteBytes("TOPTEN.$$$", "new list");
  WriteBytes("zorbelix.top", "old list");
  DosHandle reader;
  ASSERT_EQ(DosOpen("ZORBELIX.TOP", DosAccessRead | DosShareDenyNone, reader), 0);
  EXPECT_EQ(DosRename("TOPTEN.$$$", "ZORBELIX.TOP"), 0);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"zorbelix.top"}))
      << "the target found by case is replaced";
  EXPECT_EQ(ReadBytes("zorbelix.top"), "new list");
  EXPECT_EQ(ReadAll(reader), "old list") << "a reader keeps the file it opened";
  EXPECT_EQ(DosRename("NONE", "OTHER"), DosErrFileNotFound);
  EXPECT_EQ(DosRename("zorbelix.top", "NODIR\\X"), DosErrPathNotFound);
}

TEST_F(DosTest, Delete) {
  WriteBytes("GONE.TXT", "x");
  mkdir("SUB", 0755);
  EXPECT_EQ(DosDelete("gone.txt"), 0);
  EXPECT_FALSE(Exists("GONE.TXT"));
  EXPECT_EQ(DosDelete("GONE.TXT"), DosErrFileNotFound);
  EXPECT_EQ(DosDelete("NODIR\\GONE.TXT"), DosErrPathNotFound);
  EXPECT_EQ(DosDelete("SUB"), DosErrAccessDenied);
}

TEST_F(DosTest, ResetClosesEveryHandle) {
  WriteBytes("A.DAT", "x");
  DosHandle h;
  ASSERT_EQ(DosOpen("A.DAT", DosAccessRead | DosShareDenyAll, h), 0);
  ResetDos();
  EXPECT_EQ(DosClose(h), DosErrInvalidHandle);
  EXPECT_EQ(DosOpen("A.DAT", DosAccessRead | DosShareDenyAll, h), 0)
      << "the share markers went too";
}
