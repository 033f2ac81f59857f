// A whole visit by a remote caller: the door on the emulated PC, the caller a
// script on COM1 that answers the prompts it reads from the line.
#include <array>
#include <cstdio>
#include <ostream>
#include <string_view>

#include "app/app_fixture.h"
#include "door_fixture.h"
#include "platform/line/scripted_line.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic.h"
#include "platform/pc/ports.h"
#include "platform/runtime/events.h"
#include "scoped_env.h"

namespace {

// The caller's terminal: 80 x 24, CR, LF, backspace, scrolling; an ANSI
// sequence sets a colour, which this screen does not keep.
class CallerScreen {
 public:
  CallerScreen() { Clear(); }
  void Put(uint8_t c) {
    if (in_sequence_) {
      in_sequence_ = !(c >= 0x40 && c <= 0x7E && c != '[');
      return;
    }
    switch (c) {
      case 27:
        in_sequence_ = true;
        return;
      case '\r':
        column_ = 0;
        return;
      case '\n':
        if (++row_ == kRows) {
          for (int r = 1; r < kRows; ++r) rows_[r - 1] = rows_[r];
          rows_[kRows - 1] = std::string(kColumns, ' ');
          row_ = kRows - 1;
        }
        return;
      case 8:
        if (column_ > 0) --column_;
        return;
      case 12:
        Clear();
        return;
      default:
        if (column_ < kColumns) rows_[row_][column_++] = static_cast<char>(c);
    }
  }
  // Row 1-24, trailing blanks removed.
  std::string Row(int row) const {
    std::string r = rows_[row - 1];
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
  }

 private:
  static constexpr int kRows = 24, kColumns = 80;
  void Clear() {
    rows_.fill(std::string(kColumns, ' '));
    row_ = column_ = 0;
  }
  std::array<std::string, kRows> rows_;
  int row_ = 0, column_ = 0;
  bool in_sequence_ = false;
};

// What the hardware looks like to a program that finds it.
struct HardwareState {
  uint16_t Divisor;
  uint8_t LineControl, ModemControl, InterruptEnable;
  uint8_t MasterMask, SlaveMask;
  InterruptHandler Vector;
  bool InterruptFlag;
  bool operator==(const HardwareState&) const = default;
};
void PrintTo(const HardwareState& h, std::ostream* os) {
  char text[160];
  std::snprintf(text, sizeof text,
                "divisor %u LCR %02X MCR %02X IER %02X masks %02X/%02X vector %p IF %d", h.Divisor,
                h.LineControl, h.ModemControl, h.InterruptEnable, h.MasterMask, h.SlaveMask,
                reinterpret_cast<void*>(h.Vector), h.InterruptFlag);
  *os << text;
}
HardwareState HardwareNow(int com, uint8_t vector) {
  Uart& u = ComUart(com);
  return {u.Divisor(),
          u.LineControl(),
          u.ModemControl(),
          u.InterruptEnable(),
          Machine().Pics().Mask(0),
          Machine().Pics().Mask(1),
          GetInterruptVector(vector),
          InterruptsEnabled()};
}

class RemoteGameTest : public DoorRunFixture {
 public:
  static constexpr const char* kDropCarrier = "<drop carrier>";
  static constexpr const char* kSysopKey = "<sysop Shift+F1>";

 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    AttachLine(1, &caller_);
    caller_.OnSent([this](uint8_t c) { Seen(c); });
  }

  // Each prompt the caller reads is answered with the next key of its part
  // of the script, a second later or as soon as the prompt's last character
  // has reached the caller; an empty key lets the prompt time out,
  // kDropCarrier hangs up and kSysopKey is the sysop's Shift+F1.
  enum class Answering { ASecondLater, AtOnce };
  void Seen(uint8_t c) {
    sent_ += static_cast<char>(c);
    screen_.Put(c);
    for (Script* script : {&name_, &ansi_, &answers_, &enter_}) {
      if (!std::string_view(sent_).ends_with(script->prompt)) continue;
      ++prompts_seen_;
      int64_t now = ClockMonotonicMs();
      script->seen_at_ms.push_back(now);
      // While the door waits at the prompt, the two screens must agree.
      if (answering_ == Answering::ASecondLater)
        AtVirtualTime(now + 500, [this] { CompareScreens(); });
      if (script->keys.empty()) return;
      std::string key = script->keys.front();
      script->keys.erase(script->keys.begin());
      int64_t at = answering_ == Answering::AtOnce ? now : now + 1000;
      if (key == kDropCarrier)
        AtVirtualTime(at, [this] { caller_.SetCarrier(false); });
      else if (key == kSysopKey)
        PushKeysAt(at, std::string("\0\x54", 2));
      else if (!key.empty())
        caller_.QueueBytesAt(at, key);
    }
  }
  void CompareScreens() {
    ++comparisons_;
    for (int row = 1; row <= 24; ++row) {
      SCOPED_TRACE("row " + std::to_string(row) + " at prompt " + std::to_string(prompts_seen_));
      EXPECT_EQ(screen_.Row(row), TrimmedRow(row));
    }
  }

  // A prompt the caller watches for and its answers, first to last.
  struct Script {
    std::string prompt;
    std::vector<std::string> keys;
    std::vector<int64_t> seen_at_ms = {};  // virtual time, at each showing
  };
  Script name_{"What is your name? ", {}};
  Script ansi_{"Do you want ANSI/GRAPHICS? [y/n] ", {}};
  Script answers_{"Enter Answer: [1,2,3,4,<Q>uit to TORVANEX]? ", {}};
  Script enter_{"Press your ENTER key to continue ", {}};
  Answering answering_ = Answering::ASecondLater;
  ScriptedLine caller_;
  CallerScreen screen_;
  std::string sent_;
  int prompts_seen_ = 0, comparisons_ = 0;
};

std::string RemoteDropFile() {
  return fixture::DropFile(
      {{2, "JANE ROE"}, {5, "2400"}, {6, "1"}, {11, "50"}, {14, "45"}, {20, "19200"}});
}

TEST_F(RemoteGameTest, ACallerPlaysThroughTheDriverAndTheHardwareIsPutBack) {
  fixture::WriteQuestions(
      {fixture::MakeQuestion("Which is even?", "\\", {"3", "4", "5", "7"}, '2'),
       fixture::MakeQuestion("Which is a square?", "\\", {"2", "9", "6", "8"}, '2')});
  fixture::WriteBytes("QXDOORS.DAT", RemoteDropFile());
  // The state another program left: 9600 bit/s, 7E1, DTR up, IRQ 4 masked.
  // DTR is up already, since the door leaves it raised for the BBS.
  PortOut(0x3FB, 0x80);
  PortOut(0x3F8, 12);
  PortOut(0x3F9, 0);
  PortOut(0x3FB, 0x1A);
  PortOut(0x3FC, 0x01);
  PortOut(0x21, PortIn(0x21) | 0x10);
  const HardwareState before = HardwareNow(1, 0x0C);

  ansi_.keys = {"n"};
  answers_.keys = {"2", "3", "", "q"};
  EXPECT_EQ(RunDoor({}), 0);

  EXPECT_EQ(prompts_seen_, 5);
  EXPECT_EQ(comparisons_, 5);
  EXPECT_EQ(DoorState.RightCount, 1);
  EXPECT_EQ(DoorState.WrongCount, 2);
  EXPECT_NE(sent_.find("You are right!"), std::string::npos);
  EXPECT_NE(sent_.find("Sorry, you are wrong!"), std::string::npos);
  EXPECT_NE(sent_.find("Timed Out!"), std::string::npos);
  EXPECT_NE(sent_.find("Thank you for playing Quibblemore!"), std::string::npos);
  // The sysop's lines stay on the local screen.
  EXPECT_EQ(sent_.find("UART detected."), std::string::npos);
  EXPECT_EQ(sent_.find("Security:"), std::string::npos);
  EXPECT_EQ(HardwareNow(1, 0x0C), before) << "UART, 8259 masks, vector and flag as found";
}

TEST_F(RemoteGameTest, TheEndOfTheLocalKeysLeavesTheCallerPlaying) {
  fixture::WriteQuestions(
      {fixture::MakeQuestion("Which is even?", "\\", {"3", "4", "5", "7"}, '2')});
  fixture::WriteBytes("QXDOORS.DAT", RemoteDropFile());
  EndKeyboardInput();
  ansi_.keys = {"n"};
  answers_.keys = {"2", "q"};
  EXPECT_EQ(RunDoor({}), 0);
  EXPECT_EQ(prompts_seen_, 3);
  EXPECT_EQ(DoorState.RightCount, 1);
}

struct WayOut {
  const char* name;
  std::vector<std::string> answers;
  int exit_code;
  bool thanked;  // the caller got the closing thanks
};

class WayOutTest : public RemoteGameTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(WayOutTest, PutsTheHardwareBack) {
  fixture::WriteQuestions(
      {fixture::MakeQuestion("Which is even?", "\\", {"3", "4", "5", "7"}, '2')});
  fixture::WriteBytes("QXDOORS.DAT", RemoteDropFile());
  // Power-on hardware; the door hands the line back with DTR raised, so
  // that the BBS keeps the call.
  HardwareState expected = HardwareNow(1, 0x0C);
  expected.ModemControl |= 0x01;
  ansi_.keys = {"n"};
  answers_.keys = GetParam().answers;
  EXPECT_EQ(RunDoor({"/D1"}), GetParam().exit_code);
  EXPECT_EQ(HardwareNow(1, 0x0C), expected) << "UART, 8259 masks, vector and flag as found";
  EXPECT_EQ(sent_.find("Thank you for playing Quibblemore!") != std::string::npos,
            GetParam().thanked);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WayOutTest,
    ::testing::Values(WayOut{"CallerQuits", {"q"}, 0, true},
                      WayOut{"CarrierDrops", {RemoteGameTest::kDropCarrier}, 0, false},
                      WayOut{"SysopEndsTheVisit", {RemoteGameTest::kSysopKey}, 1, false},
                      WayOut{"ThirteenTimeOuts", {}, 0, true}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

// A caller who answers every prompt the moment its last visible character
// arrives, on a line that keeps its speed's time: a whole game into the top
// ten. A key lost to a prompt's flush of type-ahead shows as a time-out, or
// as the ENTER prompt's 45 seconds.
struct AtOnceCase {
  const char* name;
  std::vector<std::string> parameters;
  std::vector<std::string> name_keys;  // a guest's
  std::string ansi;
};

void PrintTo(const AtOnceCase& c, std::ostream* os) { *os << c.name; }

class AtOnceTest : public RemoteGameTest, public ::testing::WithParamInterface<AtOnceCase> {};

TEST_P(AtOnceTest, EveryPromptTakesAKeyTypedAsSoonAsItIsSeen) {
  const AtOnceCase& row = GetParam();
  std::vector<QuestionRecord> questions;
  for (int i = 0; i < 21; ++i)
    questions.push_back(fixture::MakeQuestion("Which is one?", "\\", {"1", "2", "3", "4"}, '1'));
  fixture::WriteQuestions(questions);
  if (row.name_keys.empty()) fixture::WriteBytes("QXDOORS.DAT", RemoteDropFile());
  answering_ = Answering::AtOnce;
  name_.keys = row.name_keys;
  ansi_.keys = {row.ansi};
  answers_.keys = std::vector<std::string>(20, "1");
  answers_.keys.push_back("q");
  enter_.keys = {"\r"};
  std::vector<std::string> parameters = row.parameters;
  parameters.push_back("/D30");
  EXPECT_EQ(RunDoor(parameters), 0);
  const int64_t ended = ClockMonotonicMs();
  EXPECT_EQ(name_.seen_at_ms.size(), row.name_keys.size()) << "the name was taken at once";
  EXPECT_EQ(answers_.seen_at_ms.size(), 21u);
  EXPECT_EQ(DoorState.RightCount, 20);
  EXPECT_EQ(sent_.find("Timed Out!"), std::string::npos) << "no answer was lost";
  ASSERT_EQ(enter_.seen_at_ms.size(), 1u) << "the top ten with the caller in it";
  EXPECT_LT(ended - enter_.seen_at_ms[0], 10000) << "the ENTER was taken, not waited out";
  EXPECT_NE(sent_.find("Thank you for playing Quibblemore!"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, AtOnceTest,
                         ::testing::Values(AtOnceCase{"AnsiCaller", {}, {}, "y"},
                                           AtOnceCase{"PlainCaller", {}, {}, "n"},
                                           AtOnceCase{"AnsiGuest", {"--guest"}, {"Jane\r"}, "y"}),
                         [](const ::testing::TestParamInfo<AtOnceCase>& info) {
                           return std::string(info.param.name);
                         });

struct NameCase {
  const char* name;
  const char* setting;  // nullptr: not set
  std::string header, banner, prompt, farewell;
};

class BbsNameTest : public RemoteGameTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(BbsNameTest, EveryTextThatNamesTheBbsNamesIt) {
  const NameCase& c = GetParam();
  ScopedEnv setting("ZORBELIX_BBS_NAME", c.setting);
  fixture::WriteQuestions(
      {fixture::MakeQuestion("Which is even?", "\\", {"3", "4", "5", "7"}, '2')});
  fixture::WriteBytes("QXDOORS.DAT", RemoteDropFile());
  ansi_.keys = {"n"};
  answers_ = {c.prompt, {"q"}};
  EXPECT_EQ(RunDoor({}), 0);
  EXPECT_EQ(prompts_seen_, 2) << "the quit prompt was seen";
  EXPECT_NE(sent_.find(c.header + "\r\n"), std::string::npos);
  EXPECT_NE(sent_.find("\xBA" + c.banner + "\xBA\r\n"), std::string::npos);
  EXPECT_NE(sent_.find(c.farewell), std::string::npos);
}

const std::string kForty(40, 'N');

INSTANTIATE_TEST_SUITE_P(
    Table, BbsNameTest,
    ::testing::Values(NameCase{"Default", nullptr, ">>>>>> QUIBBLEMORE FOR TORVANEX BBS <<<<<<",
                               "      Trivia Game For TORVANEX BBS Doors     ",
                               "Enter Answer: [1,2,3,4,<Q>uit to TORVANEX]? ",
                               "Returning to TORVANEX.  Please stand by..."},
                      NameCase{"Short", "Acme", ">>>>>> QUIBBLEMORE FOR Acme BBS <<<<<<",
                               "        Trivia Game For Acme BBS Doors       ",
                               "Enter Answer: [1,2,3,4,<Q>uit to Acme]? ",
                               "Returning to Acme.  Please stand by..."},
                      NameCase{"FortyCharacters", kForty.c_str(),
                               ">>>>>> QUIBBLEMORE FOR " + kForty + " BBS <<<<<<",
                               "Trivia Game For " + std::string(19, 'N') + " BBS Doors",
                               "Enter Answer: [1,2,3,4,<Q>uit to " + kForty + "]? ",
                               "Returning to " + kForty + ".  Please stand by..."}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST_F(RemoteGameTest, TheSysopsFarewellAndTheMissingQuestionsNameTheBbs) {
  ScopedEnv setting("ZORBELIX_BBS_NAME", "Acme");
  fixture::WriteQuestions(
      {fixture::MakeQuestion("Which is even?", "\\", {"3", "4", "5", "7"}, '2')});
  fixture::WriteBytes("QXDOORS.DAT", RemoteDropFile());
  ansi_.keys = {"n"};
  answers_ = {"Enter Answer: [1,2,3,4,<Q>uit to Acme]? ", {kSysopKey}};
  EXPECT_EQ(RunDoor({}), 1);
  EXPECT_NE(sent_.find("Your Sysop is returning you to Acme!\r\n"), std::string::npos);

  fixture::PowerOff();
  fixture::PowerOnReset();
  std::remove("ZORBELIX.DAT");
  EXPECT_EQ(RunDoor({}), 1);
  EXPECT_TRUE(ScreenHas("Returning to Acme!"));
}

TEST_F(RemoteGameTest, ANameThatCannotBeShownEndsTheDoorBeforeTheScreen) {
  const std::string too_long(41, 'N');
  for (const char* bad : {"", too_long.c_str(), "BAD\tNAME", "CAF\xC3\xA9"}) {
    SCOPED_TRACE(bad);
    fixture::PowerOnReset();
    ScopedEnv setting("ZORBELIX_BBS_NAME", bad);
    ::testing::internal::CaptureStderr();
    int code = RunDoor({"/L"});
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_NE(said.find("ZORBELIX_BBS_NAME="), std::string::npos) << said;
    EXPECT_EQ(TrimmedRow(1), "") << "nothing drawn";
  }
}
}  // namespace
