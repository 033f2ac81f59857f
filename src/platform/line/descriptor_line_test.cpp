/*
 * Runs a DescriptorLine against real sockets, pipes and pseudo-terminals and judges it from
 * outside: by what the far end receives, what the kernel still queues, and the termios and flags
 * read back. The fixture opens the line on the door's end; a test then calls IdleWait or SleepMs
 * to let gathered output go and arriving input in. The fixture closes the far end, while the
 * door's end is closed by the line if owned and by the test if inherited. Two tests fork, for a
 * caller that reads concurrently and for a door that can crash.
 */
#include "platform/line/descriptor_line.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/line/host_ends_fixture.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"

namespace {

using line_test::Ends;

// The line outlives TearDown: the far end is closed and the events are reset first, then line_ is
// destroyed with the fixture.
class DescriptorLineTest : public line_test::HostEndsTest {
 protected:
  // The door's end as an owned line, RTS raised as an open port has it.
  DescriptorLine& Open(Ends ends, Ownership ownership = Ownership::Owned,
                       DescriptorLineOptions options = {}) {
    // Only the descriptor numbers are copied, so after an owned line closes, Read and Write here
    // are stale and must not be closed again.
    ends_ = ends;
    line_ = std::make_unique<DescriptorLine>(ends.Read, ends.Write, ownership, options);
    // With RTS low the line leaves arriving bytes in the kernel, so tests that read need it raised
    // first.
    line_->SetOutputs(true, true);
    return *line_;
  }
  // Takes bytes until Receive has none left, so it returns an empty string instead of waiting.
  // Tests that expect input call IdleWait first, which gives the line its chance to read.
  std::string DoorReads() {
    std::string out;
    uint8_t b;
    while (line_->Receive(b)) out += static_cast<char>(b);
    return out;
  }

  std::unique_ptr<DescriptorLine> line_;
};

TEST_F(DescriptorLineTest, ABurstGoesOutInOneWriteWhenTheDoorWaits) {
  // Each write on a sequenced-packet socket is one message at the far end.
  DescriptorLine& line = Open(line_test::SocketPair(SOCK_SEQPACKET));
  // With nothing queued, recv now fails at once; on a blocking descriptor the checks for silence
  // would hang.
  line_test::SetNonBlocking(ends_.FarRead);
  std::string screen;
  // 3000 bytes stay below the 8192 at which the buffer is written by itself, so only the wait can
  // send them.
  for (int i = 0; i < 3000; ++i) screen += static_cast<char>('a' + i % 26);
  for (char c : screen) line.Send(static_cast<uint8_t>(c));
  // Larger than any message expected: a sequenced-packet socket discards the part of a message
  // that does not fit.
  char buffer[20000];
  EXPECT_LT(recv(ends_.FarRead, buffer, sizeof buffer, 0), 0) << "nothing written yet";
  IdleWait(0);  // the door starts to wait
  ssize_t n = recv(ends_.FarRead, buffer, sizeof buffer, 0);
  ASSERT_EQ(n, 3000) << "the whole burst in one message";
  EXPECT_EQ(std::string(buffer, 3000), screen);
  EXPECT_LT(recv(ends_.FarRead, buffer, sizeof buffer, 0), 0) << "and nothing after it";
}

TEST_F(DescriptorLineTest, AFullBufferGoesOutWithoutWaitingForAWait) {
  DescriptorLine& line = Open(line_test::SocketPair(SOCK_SEQPACKET));
  line_test::SetNonBlocking(ends_.FarRead);
  // The first 8192 bytes leave as one message while sending goes on; the other 1808 stay gathered
  // until the pause.
  for (int i = 0; i < 10000; ++i) line.Send('x');
  char buffer[20000];
  EXPECT_EQ(recv(ends_.FarRead, buffer, sizeof buffer, 0), 8192);
  EXPECT_LT(recv(ends_.FarRead, buffer, sizeof buffer, 0), 0);
  SleepMs(0);  // a pause also writes what is gathered
  EXPECT_EQ(recv(ends_.FarRead, buffer, sizeof buffer, 0), 10000 - 8192);
}

TEST_F(DescriptorLineTest, RtsLowLeavesTheCallersBytesInTheKernel) {
  DescriptorLine& line = Open(line_test::SocketPair());
  line.SetOutputs(true, false);
  line_test::WriteAll(ends_.FarWrite, "abc");
  IdleWait(0);
  EXPECT_EQ(DoorReads(), "");
  int queued = 0;
  // FIONREAD counts the bytes without taking them, so the same three can still be read once RTS is
  // up.
  ioctl(ends_.Read, FIONREAD, &queued);
  EXPECT_EQ(queued, 3) << "unread, so the caller's side backs up";
  line.SetOutputs(true, true);
  IdleWait(0);
  EXPECT_EQ(DoorReads(), "abc");
}

TEST_F(DescriptorLineTest, TheWaitThatWaitsForKeysWakesForTheCaller) {
  Open(line_test::SocketPair());
  line_test::WriteAll(ends_.FarWrite, "1");
  int64_t start = ClockMonotonicMs();
  // The byte is already queued, so the wait should end almost at once. The bound of 30 seconds is
  // half the timeout, which leaves room for a slow machine and still tells the two endings apart.
  IdleWait(60000);
  EXPECT_LT(ClockMonotonicMs() - start, 30000) << "woken by the byte, not by the time";
  EXPECT_EQ(DoorReads(), "1");
}

// Holds a factory instead of ready descriptors, so a pair is opened only when its case runs and
// not while the tests are being registered.
struct EndCase {
  const char* name;
  std::function<Ends()> make;
};
// Found by GoogleTest through the argument's type; without it a failure would print the raw bytes
// of the struct.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class CallerGoneTest : public DescriptorLineTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CallerGoneTest, DropsTheCarrierAtTheNextWait) {
  DescriptorLine& line = Open(GetParam().make());
  ASSERT_GE(ends_.Read, 0);
  // One byte goes through first, so the loss of carrier below is known to come from the close and
  // not from a line that never worked.
  line_test::WriteAll(ends_.FarWrite, "k");
  IdleWait(0);
  EXPECT_EQ(DoorReads(), "k");
  EXPECT_TRUE(line.Signals().Carrier);
  // Also sets the far descriptors to -1, so TearDown does not close them a second time.
  ends_.CloseFar();
  IdleWait(5000);
  EXPECT_FALSE(line.Signals().Carrier);
  EXPECT_FALSE(line.Connected());
  // A plain write to a closed pipe or socket raises SIGPIPE, which by default would end the whole
  // test program.
  line.Send('x');
  line.Flush();  // nothing to write to: no error, no signal
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallerGoneTest,
    ::testing::Values(EndCase{"LocalSocket", [] { return line_test::SocketPair(); }},
                      EndCase{"Tcp", line_test::TcpPair}, EndCase{"Pipes", line_test::PipePair},
                      EndCase{"PseudoTerminal", line_test::PseudoTerminal}),
    [](const auto& info) { return std::string(info.param.name); });

// FNV-1a, to compare what arrived with what was sent.
uint64_t Hash(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  // The cast keeps a char above 127 from being sign-extended into the upper bits. Each step
  // depends on the hash so far, so swapped bytes change the result as well as lost ones.
  for (char c : bytes) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return h;
}

TEST_F(DescriptorLineTest, ASlowCallerNeverBlocksTheDoorAndGetsEverythingInOrder) {
  Ends ends = line_test::SocketPair();
  // Small kernel buffers on both sides make the door outrun the caller, so most of the 300000
  // bytes must wait in the line.
  int small = 4096;
  setsockopt(ends.Write, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(ends.FarRead, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  int result[2];
  ASSERT_EQ(pipe(result), 0);
  // Forked before the line is opened, so the child holds bare descriptors and no DescriptorLine
  // whose destructor or hooks could act there.
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    // The caller: reads a little at a time until the door hangs up.
    close(ends.Read);
    std::string got;
    char buffer[1024];
    ssize_t n;
    while ((n = read(ends.FarRead, buffer, sizeof buffer)) > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
      usleep(200);
    }
    uint64_t report[2] = {got.size(), Hash(got)};
    (void)!write(result[1], report, sizeof report);
    // Leaves without running the exit handlers and destructors inherited from the test program.
    _exit(0);
  }
  // With the parent's copy closed, a child that dies early gives end of file on the read below
  // instead of a hang.
  close(result[1]);
  DescriptorLine& line = Open(ends);
  std::string sent;
  // The values run through 0 to 250 and repeat every 251 bytes. That period does not line up with
  // power-of-two block sizes, so a lost or repeated block shifts the pattern.
  for (int i = 0; i < 300000; ++i) sent += static_cast<char>(i * 7 % 251);
  for (char c : sent) line.Send(static_cast<uint8_t>(c));  // returns at once
  EXPECT_GT(line.Pending(), 0u) << "the caller has not taken it all yet";
  // Idle waits, as at a prompt: the rest goes whenever the caller makes room.
  uint64_t waits = IdleWaitCount();
  int64_t start = ClockMonotonicMs();
  for (int i = 0; i < 600 && line.Pending() > 0; ++i) IdleWait(1000);
  waits = IdleWaitCount() - waits;
  // The average wait must stay under 300 ms, where a timed-out one lasts 1000. With 40 waits the
  // limit is 12 seconds; 40 timeouts would take 40.
  EXPECT_LT(ClockMonotonicMs() - start, static_cast<int64_t>(waits) * 300)
      << "each wait was woken by room to write, not ended by its second";
  EXPECT_EQ(line.Pending(), 0u);
  // Must come before the report is read: the child writes it only after seeing the end of the
  // stream, so the other order would block both sides.
  line.HangUp();
  uint64_t report[2] = {0, 0};
  EXPECT_EQ(read(result[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
  close(result[0]);
  waitpid(reader, nullptr, 0);
  EXPECT_EQ(report[0], sent.size());
  EXPECT_EQ(report[1], Hash(sent)) << "every byte, in order";
}

TEST_F(DescriptorLineTest, HangUpEndsTheConnectionForTheCaller) {
  DescriptorLine& line = Open(line_test::TcpPair());
  // Only gathered so far; the single byte read at the far end shows that HangUp writes what is
  // pending before it ends the connection.
  line.Send('!');
  line.HangUp();
  EXPECT_FALSE(line.Signals().Carrier);
  EXPECT_EQ(fcntl(ends_.Read, F_GETFD), -1) << "the door's own socket is closed";
  char buffer[16];
  EXPECT_EQ(read(ends_.FarRead, buffer, sizeof buffer), 1) << "what came before the hang-up";
  EXPECT_EQ(read(ends_.FarRead, buffer, sizeof buffer), 0) << "then the end";
}

TEST_F(DescriptorLineTest, AnInheritedTerminalGetsItsModesAndFlagsBack) {
  Ends ends = line_test::PseudoTerminal();
  termios before{};
  tcgetattr(ends.Read, &before);
  // The terminal must start in canonical mode, or finding it raw later would prove nothing.
  ASSERT_TRUE(before.c_lflag & ICANON);
  int flags_before = fcntl(ends.Read, F_GETFL);
  DescriptorLine& line = Open(ends, Ownership::Inherited);
  termios during{};
  tcgetattr(ends.Read, &during);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO)) << "raw while the door has it";
  EXPECT_TRUE(fcntl(ends.Read, F_GETFL) & O_NONBLOCK);
  line.Close();
  termios after{};
  tcgetattr(ends.Read, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(fcntl(ends.Read, F_GETFL), flags_before);
  // Close leaves inherited descriptors open, so the test has to close them itself.
  ends_.CloseDoorEnd();
}

TEST_F(DescriptorLineTest, ACrashStillPutsTheCallersTerminalBack) {
  Ends ends = line_test::PseudoTerminal();
  termios before{};
  tcgetattr(ends.Read, &before);
  int flags_before = fcntl(ends.Read, F_GETFL);
  pid_t door = fork();
  ASSERT_GE(door, 0);
  if (door == 0) {
    DescriptorLine line(ends.Read, ends.Write, Ownership::Inherited, {});
    // abort runs no destructors, so the restoring cannot depend on the line going out of scope.
    abort();
  }
  int status = 0;
  waitpid(door, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "the crash went on";
  termios after{};
  tcgetattr(ends.Read, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  // File status flags belong to the open file description, which parent and child share after
  // fork; an O_NONBLOCK left by the child would show up here.
  EXPECT_EQ(fcntl(ends.Read, F_GETFL), flags_before) << "the shared descriptor's flags too";
  // No line exists in this process, so ends_ is set only for the clean-up.
  ends_ = ends;
  ends_.CloseDoorEnd();
}

TEST_F(DescriptorLineTest, AnInheritedSocketKeepsItsFlagsThroughout) {
  Ends ends = line_test::TcpPair();
  int flags_before = fcntl(ends.Read, F_GETFL);
  DescriptorLine& line = Open(ends, Ownership::Inherited);
  // O_NONBLOCK would reach every process that shares the socket, so the line has to manage without
  // setting it.
  EXPECT_EQ(fcntl(ends.Read, F_GETFL), flags_before) << "a BBS sharing it sees no change";
  line_test::WriteAll(ends_.FarWrite, "y");
  IdleWait(1000);
  EXPECT_EQ(DoorReads(), "y");
  line.Close();
  EXPECT_NE(fcntl(ends.Read, F_GETFD), -1) << "still open for the BBS";
  ends_.CloseDoorEnd();
}

TEST_F(DescriptorLineTest, ADrainGivesUpOnAStalledCallerAtItsDeadline) {
  Ends ends = line_test::TcpPair();
  int small = 4096;
  setsockopt(ends.Write, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(ends.FarRead, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  DescriptorLine& line = Open(ends);
  // 262144 bytes, and nobody reads the far end, so the output can never drain and only the
  // deadline can end the call.
  for (int i = 0; i < 1 << 18; ++i) line.Send('z');  // far more than the kernel holds
  using namespace std::chrono;
  auto now = [] {
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  };
  // The deadline is a point in time, not a duration, and is taken from the steady clock directly
  // because Drain measures against that.
  line.Drain(now() + 200);
  EXPECT_TRUE(line.Connected()) << "returned with the caller still there";
}

// One row: the divisor and line control given to the conversion, then the termios values expected
// from it.
struct FormatCase {
  const char* name;
  uint16_t divisor;
  uint8_t line_control;
  speed_t speed;
  tcflag_t size;
  tcflag_t parity;  // PARENB, PARODD, CMSPAR as set
  bool two_stop_bits;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class DeviceFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DeviceFormatTest, TheUartsFormatInTermios) {
  const FormatCase& c = GetParam();
  termios t{};
  // Size, parity and stop bits are set to values that most rows must clear, so a conversion that
  // only adds bits fails; CREAD lies outside the format and must survive.
  t.c_cflag = CS6 | PARENB | CSTOPB | CREAD;  // whatever was there before
  UartFormatToTermios(c.divisor, c.line_control, t);
  EXPECT_EQ(cfgetospeed(&t), c.speed);
  EXPECT_EQ(cfgetispeed(&t), c.speed);
  EXPECT_EQ(t.c_cflag & CSIZE, c.size);
  EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
  EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop_bits);
  EXPECT_TRUE(t.c_cflag & CREAD) << "the rest is kept";
}

// Line control 0x1A is binary 00011010: low bits 10 give 7 data bits, bit 2 clear one stop bit,
// bit 3 parity, bit 4 even. Bit 5 makes parity fixed: 0x2B is mark, 0x3B with bit 4 added is
// space. Divisor 7 gives about 16457, which is nearer to 19200 than to 9600.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceFormatTest,
    ::testing::Values(FormatCase{"Door2400_8N1", 48, 0x03, B2400, CS8, 0, false},
                      FormatCase{"Fast115200", 1, 0x03, B115200, CS8, 0, false},
                      FormatCase{"Even7E1", 12, 0x1A, B9600, CS7, PARENB, false},
                      FormatCase{"Odd8O2", 6, 0x0F, B19200, CS8, PARENB | PARODD, true},
                      FormatCase{"Mark", 3, 0x2B, B38400, CS8, PARENB | PARODD | CMSPAR, false},
                      FormatCase{"Space", 2, 0x3B, B57600, CS8, PARENB | CMSPAR, false},
                      FormatCase{"Divisor768Is150", 768, 0x03, B150, CS8, 0, false},
                      FormatCase{"FiveBits", 96, 0x00, B1200, CS5, 0, false},
                      FormatCase{"OddDivisorNearest", 7, 0x03, B19200, CS8, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DescriptorLineTest, ADeviceTakesTheUartsSpeedOnceTheLatchCloses) {
  Ends ends = line_test::PseudoTerminal();
  DescriptorLineOptions device;
  device.Device = true;
  DescriptorLine& line = Open(ends, Ownership::Owned, device);
  termios t{};
  // The top bit of 0x83 is the divisor latch bit. While it is set the divisor may be only half
  // written, so the speed must not reach the device yet.
  line.SetLineFormat(48, 0x83);  // the divisor being written
  // On Linux the master side reports the termios of the slave, so the far end can observe what the
  // line has set.
  tcgetattr(ends_.FarRead, &t);
  EXPECT_NE(cfgetospeed(&t), B2400);
  line.SetLineFormat(48, 0x03);
  tcgetattr(ends_.FarRead, &t);
  EXPECT_EQ(cfgetospeed(&t), B2400);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO)) << "raw";
  LineSignals s = line.Signals();
  EXPECT_TRUE(s.Carrier && s.ClearToSend && s.DataSetReady)
      << "a pseudo-terminal has no modem lines: the other side being open is the carrier";
}

TEST(DescriptorKindTest, TellsSocketsTerminalsAndPipesApart) {
  Ends tcp = line_test::TcpPair(), local = line_test::SocketPair(), pipes = line_test::PipePair(),
       pty = line_test::PseudoTerminal();
  EXPECT_EQ(KindOfDescriptor(tcp.Read), DescriptorKind::TcpSocket);
  EXPECT_EQ(KindOfDescriptor(local.Read), DescriptorKind::LocalSocket);
  EXPECT_EQ(KindOfDescriptor(pipes.Read), DescriptorKind::Other);
  EXPECT_EQ(KindOfDescriptor(pty.Read), DescriptorKind::Terminal);
  // No line or fixture owns these pairs and Ends has no destructor, so both sides are closed by
  // hand.
  for (Ends* e : {&tcp, &local, &pipes, &pty}) {
    e->CloseFar();
    e->CloseDoorEnd();
  }
}

}  // namespace
