/*
 * Drives the share-aware device mostly through the text-file service: a test binds record_ with
 * AssignShared, opens it with TextReset, TextRewrite or TextAppend, and the service calls the
 * Shared operations stored in the record. Results are checked from outside, by file contents, by
 * IOResult and LastOpenError, and by opens tried from a child that plays another node. Binding has
 * to come before opening, since it sets the name, the buffer and the open operation. LastOpenError
 * and DosOpenMode are globals, so what one open leaves there is still seen after it.
 */
#include "sharedfile/sharedfile.h"

#include "platform/dos/dos_test_fixture.h"
#include "platform/textfile/text_lines_fixture.h"

using dostest::ReadBytes;
using dostest::WriteBytes;

namespace {
class SharedFileTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    // The driver's remembered error and create-new flag are globals that outlive a test, so they
    // are cleared on both sides of it.
    ResetTextFiles();
    ResetSharedFiles();
    record_ = TextFileRecord{};
  }
  void TearDown() override {
    ResetTextFiles();
    ResetSharedFiles();
    DosTest::TearDown();
  }

  // AssignShared rebinds record_ from scratch, so a test may call this again and again, or after
  // writing through the same record, once that file is closed.
  std::vector<std::string> ReadLines(const PString& name, std::size_t max_length = 255) {
    AssignShared(record_, name);
    return ReadTextLines(record_, max_length);
  }

  // Once bound, BufferPointer points at this record's own Buffer, so a copy of a bound record
  // would still read and write through the original.
  TextFileRecord record_;
};

using Lines = std::vector<std::string>;
}  // namespace

TEST_F(SharedFileTest, RefusedOpensForReading) {
  mkdir("FOLDER", 0755);
  WriteBytes("HELD.TXT", "x");
  dostest::HeldByChild node("HELD.TXT", DosAccessReadWrite | DosShareDenyAll);
  ASSERT_EQ(node.OpenResult(), 0);
  struct Case {
    const char* name;
    const char* file;
    uint16_t code;
  };
  const Case cases[] = {
      {"missing file", "QXDOORS.DAT", DosErrFileNotFound},
      {"missing folder", "NODIR\\QXDOORS.DAT", DosErrPathNotFound},
      {"a folder", "FOLDER", DosErrAccessDenied},
      {"held deny-all by another node", "HELD.TXT", DosErrSharingViolation},
  };
  // Neighbouring rows expect different codes, so a LastOpenError left over from the row before
  // cannot pass for a fresh one.
  for (const Case& c : cases) {
    SetShareMode(ReadDenyWrite);  // a caller's kind has no effect on a text open
    AssignShared(record_, c.file);
    TextReset(record_);
    EXPECT_EQ(IOResult(), c.code) << c.name;
    EXPECT_EQ(LastOpenError, c.code) << c.name;
    // SharedOpen marks a refusal only in Handle and its result; putting Mode back to Closed is
    // left to the service.
    EXPECT_EQ(record_.Mode, TextMode::Closed) << c.name;
    EXPECT_EQ(record_.Handle, 0xFFFF) << c.name;
    EXPECT_EQ(DosOpenMode, 2) << c.name;
  }
}

TEST_F(SharedFileTest, ReadersShareAndARewriterIsCompatible) {
  WriteBytes("ZORBELIX.TOP", "list\r\n");
  AssignShared(record_, "ZORBELIX.TOP");
  TextReset(record_);
  ASSERT_EQ(IOResult(), 0);
  std::vector<uint16_t> results = dostest::InChild([](std::vector<uint16_t>& out) {
    DosHandle h;
    out.push_back(DosOpen("ZORBELIX.TOP", DosAccessReadWrite | DosShareDenyNone, h));
    // Closed before the next open, so that the 32 can only come from the parent's reader and not
    // from this handle.
    DosClose(h);
    out.push_back(DosOpen("ZORBELIX.TOP", DosAccessRead | DosShareDenyAll, h));
  });
  EXPECT_EQ(results, (std::vector<uint16_t>{0, 32})) << "a reader opens read, deny none";
  TextClose(record_);

  // No new AssignShared: closing keeps the name and the open operation in the record, and
  // SharedOpen picks SharedWrite in place of SharedRead by the new Mode.
  TextRewrite(record_);
  ASSERT_EQ(IOResult(), 0);
  results = dostest::InChild([](std::vector<uint16_t>& out) {
    DosHandle h;
    out.push_back(DosOpen("ZORBELIX.TOP", DosAccessRead | DosShareDenyNone, h));
    out.push_back(DosOpen("ZORBELIX.TOP", DosAccessRead | DosShareCompat, h));
  });
  EXPECT_EQ(results, (std::vector<uint16_t>{32, 0})) << "a writer creates in compatibility mode";
  TextClose(record_);
  EXPECT_EQ(IOResult(), 0);
}

TEST_F(SharedFileTest, RewriteEmptiesTheFileAndWritesWholeBuffers) {
  WriteBytes("ZORBELIX.TOP", "an old bulletin\r\n");
  AssignShared(record_, "ZORBELIX.TOP");
  TextRewrite(record_);
  ASSERT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadBytes("ZORBELIX.TOP"), "");
  TextWriteLn(record_, "short");
  EXPECT_EQ(ReadBytes("ZORBELIX.TOP"), "") << "a line is not forced out";
  // 7 bytes are waiting and 252 more arrive, 259 in all: two buffers of 128 go out as they fill,
  // and the last 3 bytes stay until the close.
  TextWriteLn(record_, PString(std::string(250, 'x')));
  EXPECT_EQ(ReadBytes("ZORBELIX.TOP").size(), 256u) << "two full buffers";
  TextClose(record_);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadBytes("ZORBELIX.TOP"), "short\r\n" + std::string(250, 'x') + "\r\n");
  EXPECT_EQ(DosOpenMode, 2);
}

TEST_F(SharedFileTest, ACtrlZEndsTheReading) {
  // The literal is split after the Ctrl-Z because a hex escape takes in all hex digits that
  // follow, and the 5 would become part of it.
  WriteBytes("ZORBELIX.LMT",
             "10,30\r\n20,4\x1A"
             "5\r\n30,60\r\n");
  EXPECT_EQ(ReadLines("ZORBELIX.LMT"), (Lines{"10,30", "20,4"}));
}

// The last input mixes the kinds: CR LF counts as one end, the lone CR after it makes the empty
// line, and x counts as a line without any end.
TEST_F(SharedFileTest, LineEndsOfEveryKindReadAlike) {
  const Lines expected = {"-1", "JOHN DOE", "", "x"};
  for (const char* bytes : {"-1\r\nJOHN DOE\r\n\r\nx\r\n", "-1\nJOHN DOE\n\nx\n",
                            "-1\rJOHN DOE\r\rx\r", "-1\nJOHN DOE\r\n\rx"}) {
    WriteBytes("QXDOORS.DAT", bytes);
    EXPECT_EQ(ReadLines("QXDOORS.DAT"), expected) << bytes;
  }
}

TEST_F(SharedFileTest, ARefusedReadIsAnErrorNotTheEnd) {
  WriteBytes("QXDOORS.DAT", "first\r\n" + std::string(300, 'x') + "\r\nlast\r\n");
  AssignShared(record_, "QXDOORS.DAT");
  TextReset(record_);
  ASSERT_EQ(IOResult(), 0);
  PString line;
  TextReadLn(record_, line);  // the first 128 bytes are in the buffer now
  EXPECT_EQ(line.str(), "first");
  // Closed behind the service's back: the record keeps the old handle number, so the next
  // SharedRead gets a DOS error and leaves the buffer empty.
  DosClose(record_.Handle);  // every later read is refused
  TextReadLn(record_, line);
  EXPECT_EQ(line.str(), std::string(128 - 7, 'x')) << "what the buffer held, then the error";
  EXPECT_EQ(IOResult(), DosErrInvalidHandle) << "a reader can tell a cut list from a whole one";
}

TEST_F(SharedFileTest, ADropFileWithBinaryBytes) {
  std::string bytes;
  // The explicit length keeps the zero bytes, at which a plain literal would be cut off.
  bytes += std::string("0\0\0\r\n", 5);
  bytes += std::string(1000, 'N') + "\r\n";
  bytes += "\xFF\xFE\x01\x7F\r\n";
  bytes += std::string("\0", 1) + "\n";
  for (int i = 0; i < 16; ++i) bytes += std::to_string(i) + "\r\n";
  WriteBytes("QXDOORS.DAT", bytes);
  Lines lines = ReadLines("QXDOORS.DAT");
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], std::string("0\0\0", 3));
  // The other 745 characters are dropped, not carried over: the next entry is already the
  // following line.
  EXPECT_EQ(lines[1], std::string(255, 'N'));
  EXPECT_EQ(lines[2], "\xFF\xFE\x01\x7F");
  EXPECT_EQ(lines[3], std::string("\0", 1));
  EXPECT_EQ(lines[19], "15");
}

TEST_F(SharedFileTest, AppendPoint) {
  struct Case {
    const char* name;
    std::string before;  // empty with `missing`: no file at all
    bool missing;
    std::string after;
  };
  const std::string z(1, '\x1A');
  // SeekAppendPoint reads from (size - 1) rounded down to 128. For 300 bytes that is 256, and the
  // Ctrl-Z at index 43 gives 299. For 203 bytes it is 128, so the Ctrl-Z at 2 goes unseen. For 134
  // bytes it is 128 again, and the Ctrl-Z at index 2 gives 130, where AB replaces it and one y.
  const Case cases[] = {
      {"missing file is created", "", true, "AB"},
      {"empty file from 0", "", false, "AB"},
      {"300 bytes ending in Ctrl-Z, from 299", std::string(299, 'x') + z, false,
       std::string(299, 'x') + "AB"},
      {"256 bytes without Ctrl-Z, from 256", std::string(256, 'x'), false,
       std::string(256, 'x') + "AB"},
      {"Ctrl-Z before the last block is not looked for", "ab" + z + std::string(200, 'x'), false,
       "ab" + z + std::string(200, 'x') + "AB"},
      {"the first Ctrl-Z of the last block", std::string(130, 'x') + z + "yy" + z, false,
       std::string(130, 'x') + "ABy" + z},
      {"nothing is cut", "ab" + z + "defgh", false, "abABefgh"},
  };
  for (const Case& c : cases) {
    std::remove("BULLETIN.TXT");
    if (!c.missing) WriteBytes("BULLETIN.TXT", c.before);
    AssignShared(record_, "BULLETIN.TXT");
    TextAppend(record_);
    EXPECT_EQ(IOResult(), 0) << c.name;
    EXPECT_EQ(record_.Mode, TextMode::Output) << c.name;
    EXPECT_EQ(DosOpenMode, 2) << c.name;
    TextWrite(record_, "AB");
    TextClose(record_);
    EXPECT_EQ(IOResult(), 0) << c.name;
    EXPECT_EQ(ReadBytes("BULLETIN.TXT"), c.after) << c.name;
  }
}

TEST_F(SharedFileTest, ShareModeTable) {
  struct Case {
    uint8_t dos_major;
    uint8_t modes[5];  // for kinds 0-4
  };
  const Case cases[] = {
      {5, {0x20, 0x11, 0x02, 0x40, 0x41}},
      {3, {0x20, 0x11, 0x02, 0x40, 0x41}},
      {2, {0x00, 0x01, 0x02, 0x00, 0x01}},
  };
  for (const Case& c : cases) {
    Config().DosMajor = c.dos_major;
    for (ShareKind kind = 0; kind <= 4; ++kind) {
      // A value found in none of the tables, so a kind that left the mode untouched would show.
      DosOpenMode = 0x77;
      SetShareMode(kind);
      EXPECT_EQ(DosOpenMode, c.modes[kind]) << "DOS " << int(c.dos_major) << ", kind " << int(kind);
    }
    SetShareMode(ReadDenyWrite);
    uint8_t before = DosOpenMode;
    SetShareMode(5);
    EXPECT_EQ(DosOpenMode, before) << "kind 5 changes nothing";
  }
}

TEST_F(SharedFileTest, LongNamesOpenTheFileOfThatName) {
  mkdir("Display", 0755);
  const std::string name65 = std::string(61, 'B') + ".BBS";
  ASSERT_EQ(name65.size(), 65u);
  // 8 + 100 + 4 = 112 characters, well past the 65 at which a shortened name would end.
  const std::string long_name = "DISPLAY\\" + std::string(100, 'C') + ".BBS";
  for (const std::string& name : {name65, long_name}) {
    AssignShared(record_, PString(name));
    EXPECT_EQ(std::string(record_.Name), name) << "kept whole";
    TextRewrite(record_);
    TextWriteLn(record_, "entry");
    TextClose(record_);
    EXPECT_EQ(IOResult(), 0) << name;
    EXPECT_EQ(ReadLines(PString(name)), (Lines{"entry"})) << name;
  }
  EXPECT_EQ(ReadBytes("Display/" + std::string(100, 'C') + ".BBS"), "entry\r\n");
  // The exact listing also shows that no file was made under a shortened name.
  EXPECT_EQ(FolderNames(), (Lines{name65, "Display"}));
}

TEST_F(SharedFileTest, AssignLeavesTheRecordClosedAndBound) {
  // Stale values as of an open file; AssignShared overwrites the handle without closing it.
  record_.Mode = TextMode::Input;
  record_.Handle = 9;
  AssignShared(record_, "A.TXT");
  AssignShared(record_, "B");
  EXPECT_EQ(record_.Mode, TextMode::Closed);
  EXPECT_EQ(record_.Handle, 0xFFFF);
  EXPECT_EQ(record_.OpenOperation, &SharedOpen);
  EXPECT_EQ(record_.BufferPointer, record_.Buffer);
  // Without the clearing in AssignShared, the tail of A.TXT would remain and the name would read
  // B.TXT.
  EXPECT_EQ(std::string(record_.Name, 6), std::string("B\0\0\0\0\0", 6))
      << "nothing of the longer name stays";
}
