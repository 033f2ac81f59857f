#include "door/guest.h"

#include "door/keys.h"
#include "serial/serial_fixture.h"

namespace {

class GuestNameTest : public SerialTest {
 protected:
  void SetUp() override {
    SerialTest::SetUp();
    DoorState.RemoteMode = true;
    Start(1);
  }
};

struct NameCase {
  const char* name;
  std::vector<std::string> answers;  // a second apart
  std::string taken;
  std::string echoed;  // what the caller sees of the last answer
};

class GuestNameCase : public GuestNameTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(GuestNameCase, TheNameAsTypedOnTheLine) {
  const NameCase& row = GetParam();
  int64_t at = ClockMonotonicMs();
  for (const std::string& answer : row.answers) caller_.QueueBytesAt(at += 1000, answer);
  EXPECT_EQ(AskGuestName().str(), row.taken);
  RunUntilSent();  // the last byte out of the UART
  const std::string& sent = caller_.Sent();
  std::size_t prompts = 0;
  for (std::size_t p = sent.find("What is your name? "); p != std::string::npos;
       p = sent.find("What is your name? ", p + 1))
    ++prompts;
  EXPECT_EQ(prompts, std::min<std::size_t>(row.answers.size(), 3));
  std::string last = sent.substr(sent.rfind("What is your name? ") + 19);
  EXPECT_EQ(last, row.echoed + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, GuestNameCase,
    ::testing::Values(
        NameCase{"Plain", {"Jane Roe\r"}, "Jane Roe", "Jane Roe"},
        NameCase{"TelnetEnter", {"Jane Roe\r\n"}, "Jane Roe", "Jane Roe"},
        NameCase{"BlanksAroundDropped", {"   Jane Roe  \r"}, "Jane Roe", "Jane Roe  "},
        NameCase{"BackspaceAndDelete",
                 {"Jo\b\bJane\x7f\x7fne\r"},
                 "Jane",
                 "Jo\b \b\b \bJane\b \b\b \bne"},
        NameCase{"ControlCharactersRefused", {"Ja\x07ne\x01\r"}, "Jane", "Jane"},
        NameCase{"ArrowKeysAreNoName", {"Ja\x1b[Dne\x1bOA\r"}, "Jane", "Jane"},
        NameCase{
            "CutAt25", {std::string(30, 'x') + "\r"}, std::string(25, 'x'), std::string(25, 'x')},
        NameCase{"CodePage437Letters", {"J\x81rgen\r"}, "J\x81rgen", "J\x81rgen"},
        NameCase{"EmptyAnswersAskAgain", {"\r", "  \r", "Bob\r"}, "Bob", "Bob"},
        NameCase{"ThreeEmptyAnswersAreNone", {"\r", "\r", "\r", "Bob\r"}, "", ""}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST_F(GuestNameTest, NobodyTypingIsNoName) {
  int64_t start = ClockMonotonicMs();
  EXPECT_EQ(AskGuestName().str(), "");
  EXPECT_GE(ClockMonotonicMs() - start, 45000) << "the prompts' time";
  EXPECT_LT(ClockMonotonicMs() - start, 50000) << "asked once";
}

// Keys that change nothing, sent every 30 seconds, and slow typing that never
// ends with Enter: the prompt ends 45 seconds after it was first shown.
struct HoldCase {
  const char* name;
  std::string typed_first;  // a second after the prompt
  std::string every_30_seconds;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class GuestNameHold : public GuestNameTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(GuestNameHold, ThePromptEndsWithinItsBound) {
  const HoldCase& row = GetParam();
  const int64_t shown = ClockMonotonicMs();
  caller_.QueueBytesAt(shown + 1000, row.typed_first);
  // Ten minutes of keys: a prompt that they hold ends only after them.
  for (int64_t at = shown + 30000; at <= shown + 600000; at += 30000)
    caller_.QueueBytesAt(at, row.every_30_seconds);
  EXPECT_EQ(AskGuestName().str(), "") << "no name: the guest never pressed Enter";
  EXPECT_GE(ClockMonotonicMs() - shown, 45000);
  EXPECT_LT(ClockMonotonicMs() - shown, 47000) << "45 s from when the prompt was shown";
  RunUntilSent();
  EXPECT_EQ(caller_.Sent().find("What is your name? "), caller_.Sent().rfind("What is your name? "))
      << "asked once";
}

INSTANTIATE_TEST_SUITE_P(
    Table, GuestNameHold,
    ::testing::Values(HoldCase{"BackspaceOnAnEmptyName", "", "\b"},
                      HoldCase{"DeleteOnAnEmptyName", "", "\x7f"},
                      HoldCase{"AnArrowKey", "", "\x1b[A"}, HoldCase{"AControlKey", "", "\x01"},
                      HoldCase{"ALetterPastTheTwentyFifth", std::string(25, 'x'), "y"},
                      HoldCase{"TypingAndErasing", "", "a\b"}, HoldCase{"TypingSlowly", "", "a"}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

TEST_F(GuestNameTest, APasteIsTakenAtOnce) {
  struct Row {
    const char* name;
    Pacing pacing;
  } rows[] = {
      {"a socket's line, unpaced", Pacing::Unpaced},
      {"a paced line", Pacing::Paced},
  };
  std::string paste;
  while (paste.size() < 300) paste += "Pasted Name 0123456789 ";
  paste.resize(300);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // At the guest's line speed, 115200 bit/s.
    Start(1, UartKind::Uart16550A, static_cast<uint16_t>(115200 & 0xFFFF), row.pacing);
    const int64_t pasted = ClockMonotonicMs() + 1000;
    caller_.QueueBytesAt(pasted, paste + "\r");
    EXPECT_EQ(AskGuestName().str(), paste.substr(0, 25));
    // Paced, 301 characters of 87 us come in while the 25 echoed go out.
    EXPECT_LT(ClockMonotonicMs() - pasted, 100) << "what does not fit is dropped as it comes";
    RunUntilSent();
    EXPECT_EQ(caller_.TakeSent(), "What is your name? " + paste.substr(0, 25) + "\r\n");
  }
}

}  // namespace
