/*
 * Drives text records through a device in memory and record files through the DOS layer, checking
 * the data, the order of device calls and the pending I/O result. A text record starts with only
 * its open operation set; FakeOpen installs the others, and all of them share g_device, which a
 * test primes before it acts. The pending result is global as well, so both fixtures reset it
 * around each test, and an expected error has to be read with IOResult before further operations
 * do anything.
 */
#include "platform/textfile/textfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos_test_fixture.h"
#include "platform/textfile/text_lines_fixture.h"

namespace {
// A device in memory that records which operation the service called.
struct FakeDevice {
  std::string input;
  std::size_t chunk = TextBufferSize;  // bytes per refill
  // Index of the next input byte to deliver. Opening the record again does not rewind it; only a
  // fresh FakeDevice does.
  std::size_t taken = 0;
  std::string written;
  std::vector<std::string> calls;
  // A non-zero value here or in the next three fields makes the matching operation report that
  // error code.
  uint16_t open_result = 0;
  uint16_t in_out_result = 0;
  uint16_t flush_result = 0;
  uint16_t close_result = 0;
};
FakeDevice g_device;

uint16_t FakeInOut(TextFileRecord& f) {
  g_device.calls.push_back("in/out");
  // Returns before the buffer or its position is touched, so a full output buffer stays full and
  // must be handed over again later.
  if (g_device.in_out_result != 0) return g_device.in_out_result;
  if (f.Mode == TextMode::Input) {
    // With 5 bytes of input and a chunk of 3, the refills are 3, 2 and then 0 bytes. The 0 leaves
    // the buffer empty, which PeekChar reads as the end of the file.
    std::size_t n = std::min(
        {g_device.chunk, std::size_t{f.BufferSize}, g_device.input.size() - g_device.taken});
    std::memcpy(f.BufferPointer, g_device.input.data() + g_device.taken, n);
    g_device.taken += n;
    f.BufferEnd = static_cast<uint16_t>(n);
  } else {
    g_device.written.append(reinterpret_cast<char*>(f.BufferPointer), f.BufferPosition);
  }
  // Needed in both directions: reading resumes at the first refilled byte, and HandOverIfFull
  // counts a position still at BufferSize as a failure.
  f.BufferPosition = 0;
  return 0;
}

// The buffer is left as it is, so text reaches `written` only through in/out calls.
uint16_t FakeFlush(TextFileRecord&) {
  g_device.calls.push_back("flush");
  return g_device.flush_result;
}

uint16_t FakeClose(TextFileRecord&) {
  g_device.calls.push_back("close");
  return g_device.close_result;
}

uint16_t FakeOpen(TextFileRecord& f) {
  // The service sets Mode before it calls the open operation, so the direction is already known
  // here.
  g_device.calls.push_back(f.Mode == TextMode::Input ? "open input" : "open output");
  f.InOutOperation = FakeInOut;
  f.FlushOperation = FakeFlush;
  f.CloseOperation = FakeClose;
  return g_device.open_result;
}

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTextFiles();
    g_device = FakeDevice{};
    record_ = TextFileRecord{};
    // Has to follow the assignment above, which sets the pointer back to null. FakeInOut uses the
    // pointer directly, without BufferOf's fallback to Buffer.
    record_.BufferPointer = record_.Buffer;
    record_.OpenOperation = FakeOpen;
  }
  void TearDown() override { ResetTextFiles(); }

  std::vector<std::string> ReadAllLines(std::size_t max_length = 255) {
    return ReadTextLines(record_, max_length);
  }

  TextFileRecord record_;
};

using Lines = std::vector<std::string>;
}  // namespace

TEST_F(TextFileTest, LineEnds) {
  struct Case {
    const char* name;
    std::string input;
    Lines lines;
  };
  // The last case gives explicit lengths because its text holds a zero byte, where a plain literal
  // would be cut: 7 bytes go in and 5 remain without CR LF.
  const Case cases[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"LF alone", "one\ntwo\n", {"one", "two"}},
      {"CR alone", "one\rtwo\r", {"one", "two"}},
      {"mixed", "one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
      {"LF CR is two line ends", "one\n\rtwo", {"one", "", "two"}},
      {"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"Ctrl-Z ends the file", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
      {"Ctrl-Z at a line start", "one\r\n\x1A\r\n", {"one"}},
      {"nothing", "", {}},
      {"bytes kept", std::string("a\0b\xFF\t\r\n", 7), {std::string("a\0b\xFF\t", 5)}},
  };
  // A refill of one byte puts every CR at the end of a buffer, so the LF
  // after it has to come from the next one.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, TextBufferSize}) {
    for (const Case& c : cases) {
      // Starts the input from its first byte again. The record needs no renewal, since
      // ReadTextLines closes it after each pass.
      g_device = FakeDevice{};
      g_device.input = c.input;
      g_device.chunk = chunk;
      EXPECT_EQ(ReadAllLines(), c.lines) << c.name << ", refills of " << chunk;
    }
  }
}

TEST_F(TextFileTest, TheRestOfALongLineIsSkipped) {
  // The first read keeps 255 of the 300 characters and skips 45 with the CR LF; the read limited
  // to 10 skips "ABC" likewise. "last" has no line end and stops at the empty refill.
  g_device.input = std::string(300, 'x') + "\r\nnext\n0123456789ABC\r\nlast";
  TextReset(record_);
  PString line;
  TextReadLn(record_, line);
  EXPECT_EQ(line.str(), std::string(255, 'x'));
  TextReadLn(record_, line);
  EXPECT_EQ(line.str(), "next");
  TextReadLn(record_, line, 10);
  EXPECT_EQ(line.str(), "0123456789");
  TextReadLn(record_, line);
  EXPECT_EQ(line.str(), "last");
  EXPECT_TRUE(TextEof(record_));
  TextReadLn(record_, line);
  EXPECT_EQ(line.str(), "") << "reading on at the end gives empty lines";
  EXPECT_EQ(IOResult(), 0);
}

TEST_F(TextFileTest, WritingFillsTheBufferAndFlushesEachStatement) {
  TextRewrite(record_);
  TextWrite(record_, PString(std::string(100, 'a')));
  // The buffer holds 100 bytes already, so 28 of the 30 fill it to 128 and force an in/out call.
  // The other 2, with CR and LF, wait for the close.
  TextWriteLn(record_, PString(std::string(30, 'b')));
  EXPECT_EQ(g_device.written, std::string(100, 'a') + std::string(28, 'b'));
  TextClose(record_);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(g_device.written, std::string(100, 'a') + std::string(30, 'b') + "\r\n");
  EXPECT_EQ(g_device.calls, (Lines{"open output", "flush", "in/out", "flush", "in/out", "close"}));
  EXPECT_EQ(record_.Mode, TextMode::Closed);
}

TEST_F(TextFileTest, AFailingDeviceLeavesItsErrorAndNoFlush) {
  TextRewrite(record_);
  g_device.in_out_result = 101;
  // The device is first called when 128 characters are stored, and its failure ends the statement
  // with the buffer still full.
  TextWrite(record_, PString(std::string(200, 'a')));
  EXPECT_EQ(g_device.calls, (Lines{"open output", "in/out"}))
      << "the statement stops and flushes nothing";
  TextWriteLn(record_, "more");
  TextClose(record_);
  EXPECT_EQ(g_device.calls.size(), 2u) << "nothing runs while the error is pending";
  EXPECT_EQ(IOResult(), 101);
  EXPECT_EQ(IOResult(), 0) << "reading the result clears it";
  g_device.in_out_result = 0;
  g_device.flush_result = 5;
  // The 128 characters left from the failed write are handed over first, which now succeeds; then
  // "x" is stored and the flush reports 5.
  TextWrite(record_, "x");
  EXPECT_EQ(IOResult(), 5) << "a flush error is pending too";
}

TEST_F(TextFileTest, ClosingCallsInOutForOutputOnly) {
  g_device.input = "line\r\n";
  TextReset(record_);
  TextClose(record_);
  TextRewrite(record_);
  // Closing an output record calls in/out even though nothing was written, while opening for input
  // reads nothing ahead.
  TextClose(record_);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(g_device.calls, (Lines{"open input", "close", "open output", "in/out", "close"}));
}

TEST_F(TextFileTest, OpeningAnOpenRecordClosesItFirst) {
  TextRewrite(record_);
  TextWrite(record_, "kept");
  // The close inside the open runs while Mode is still Output, so the 4 buffered characters are
  // delivered before the mode changes.
  TextReset(record_);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(g_device.written, "kept");
  EXPECT_EQ(g_device.calls, (Lines{"open output", "flush", "in/out", "close", "open input"}));
  EXPECT_EQ(record_.Mode, TextMode::Input);
}

TEST_F(TextFileTest, AFailedOpenLeavesTheRecordClosed) {
  g_device.open_result = 2;
  // A stale position, to show that opening clears it even when the open operation then fails.
  record_.BufferPosition = 7;
  TextReset(record_);
  EXPECT_EQ(record_.Mode, TextMode::Closed);
  EXPECT_EQ(record_.BufferPosition, 0);
  EXPECT_EQ(IOResult(), 2);
  TextClose(record_);
  EXPECT_EQ(IOResult(), IoFileNotOpen);
  EXPECT_EQ(g_device.calls, (Lines{"open input"}));
}

TEST_F(TextFileTest, WrongModeAndUnassignedRecords) {
  struct Case {
    const char* name;
    // Brings the record into the mode under test; null leaves it closed.
    void (*open)(TextFileRecord&);
    void (*operation)(TextFileRecord&);
    uint16_t code;
  };
  const Case cases[] = {
      {"read a closed record", nullptr,
       [](TextFileRecord& f) {
         PString s;
         TextReadLn(f, s);
       },
       IoNotOpenForInput},
      {"read an output record", TextRewrite,
       [](TextFileRecord& f) {
         PString s;
         TextReadLn(f, s);
       },
       IoNotOpenForInput},
      {"end of an output record", TextRewrite, [](TextFileRecord& f) { EXPECT_TRUE(TextEof(f)); },
       IoNotOpenForInput},
      {"write a closed record", nullptr, [](TextFileRecord& f) { TextWrite(f, "x"); },
       IoNotOpenForOutput},
      {"write an input record", TextReset, [](TextFileRecord& f) { TextWriteLn(f, "x"); },
       IoNotOpenForOutput},
      {"close a closed record", nullptr, TextClose, IoFileNotOpen},
      {"open an unassigned record", nullptr,
       [](TextFileRecord& f) {
         f.OpenOperation = nullptr;
         TextReset(f);
       },
       IoFileNotAssigned},
  };
  for (const Case& c : cases) {
    // Gives each case a new closed record, since the case before may have left it open or without
    // its open operation.
    SetUp();
    if (c.open != nullptr) c.open(record_);
    ASSERT_EQ(IOResult(), 0) << c.name;
    c.operation(record_);
    EXPECT_EQ(IOResult(), c.code) << c.name;
  }
}

// Record files, on real files.
class RecordFileTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    ResetTextFiles();
  }
  void TearDown() override {
    // Undoes the set-up in reverse order, so an open mode changed by a test does not reach the
    // next one.
    ResetTextFiles();
    DosTest::TearDown();
  }
  RecordFile file_;
};

TEST_F(RecordFileTest, OpensWithTheOpenModeByte) {
  dostest::WriteBytes("ZORBELIX.DAT", std::string(494, 'q'));
  RecordAssign(file_, "zorbelix.dat");
  // Must be set before RecordReset, which reads the mode at the moment it opens the file.
  DosOpenMode = DosAccessRead | DosShareDenyWrite;
  RecordReset(file_, 247);
  ASSERT_EQ(IOResult(), 0);
  EXPECT_TRUE(file_.IsOpen);
  DosHandle other;
  // file_ is still open and denies writing, so a second open that asks for write access is
  // refused, while the read-only one below is let in.
  EXPECT_EQ(DosOpen("ZORBELIX.DAT", DosAccessReadWrite | DosShareDenyNone, other),
            DosErrSharingViolation);
  EXPECT_EQ(DosOpen("ZORBELIX.DAT", DosAccessRead | DosShareDenyNone, other), 0);

  ResetTextFiles();
  EXPECT_EQ(DosOpenMode, 2);
  RecordFile missing;
  RecordAssign(missing, "NONE.DAT");
  RecordReset(missing, 247);
  EXPECT_EQ(IOResult(), DosErrFileNotFound);
  EXPECT_FALSE(missing.IsOpen);
}

TEST_F(RecordFileTest, SizeSeekAndRead) {
  std::string bytes;
  for (char c : {'a', 'b'}) bytes += std::string(247, c);
  // Makes 2 * 247 + 6 = 500 bytes, so the size in whole records is 500 / 247 = 2.
  bytes += "extra!";  // an incomplete last record
  dostest::WriteBytes("Q.DAT", bytes);
  RecordAssign(file_, "Q.DAT");
  RecordReset(file_, 247);
  char record[247];
  RecordSeek(file_, 1);
  // Asked between the seek and the read on purpose: the query moves to the end of the file and has
  // to come back to offset 247.
  EXPECT_EQ(RecordFileSize(file_), 2);
  RecordRead(file_, record);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(std::string(record, 247), std::string(247, 'b'))
      << "the size query leaves the position";
  // Starts at offset 494, where only 6 of the 247 bytes are left.
  RecordRead(file_, record);
  EXPECT_EQ(IOResult(), IoDiskRead) << "the incomplete record";
  RecordSeek(file_, 0);
  RecordRead(file_, record);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(record[0], 'a');
  // The offset of -247 fits in 32 bits, so it passes RecordSeek's own range check and the error
  // comes from DosSeek.
  RecordSeek(file_, -1);
  EXPECT_EQ(IOResult(), DosErrSeek);
}

TEST_F(RecordFileTest, ClosedFilesAndPendingResults) {
  dostest::WriteBytes("Q.DAT", std::string(10, 'x'));
  RecordAssign(file_, "Q.DAT");
  char record[10];
  struct Case {
    const char* name;
    // The buffer is passed in because a lambda that captures nothing, as a plain function pointer
    // requires, cannot use the local `record`.
    void (*operation)(RecordFile&, char*);
  };
  const Case cases[] = {
      {"size", [](RecordFile& f, char*) { EXPECT_EQ(RecordFileSize(f), -1); }},
      {"seek", [](RecordFile& f, char*) { RecordSeek(f, 0); }},
      {"read", [](RecordFile& f, char* r) { RecordRead(f, r); }},
      {"close", [](RecordFile& f, char*) { RecordClose(f); }},
  };
  for (const Case& c : cases) {
    c.operation(file_, record);
    EXPECT_EQ(IOResult(), IoFileNotOpen) << c.name;
  }
  SetIOResult(IoDiskRead);
  RecordReset(file_, 10);
  EXPECT_FALSE(file_.IsOpen) << "nothing opens while a result is pending";
  EXPECT_EQ(IOResult(), IoDiskRead);
  // The same call succeeds now that IOResult has cleared the pending code.
  RecordReset(file_, 10);
  RecordClose(file_);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_FALSE(file_.IsOpen);
}
