// The carrier watch and the hang-up, on the emulated port with a scripted
// caller (or the line's own modem) and the virtual clock.
#include "door/carrier.h"

#include <optional>
#include <ostream>

#include "exit_code.h"
#include "platform/line/modem_line.h"
#include "serial/serial_fixture.h"

namespace {

constexpr char kEscape = 0x01;

// What the caller's end saw: every byte the door sent, with its time.
struct Sent {
  int64_t AtMs;
  char Byte;
};

class CarrierTest : public SerialTest {
 protected:
  void SetUp() override {
    SerialTest::SetUp();
    DoorState.RemoteMode = true;
  }
  // The hang-up's times as the modem sees them: the port keeps no character
  // time of its own, as on a socket line.
  void StartRemote() {
    Start(1, UartKind::Uart16550A, 2400, Pacing::Unpaced);
    caller_.OnSent([this](uint8_t c) {
      sent_.push_back({ClockMonotonicMs(), static_cast<char>(c)});
    });
  }
  // The times at which `text` went out, each of its bytes in a row.
  std::vector<int64_t> TimesOf(const std::string& text) const {
    std::vector<int64_t> times;
    for (std::size_t i = 0; i + text.size() <= sent_.size(); ++i) {
      bool match = true;
      for (std::size_t k = 0; k < text.size() && match; ++k) match = sent_[i + k].Byte == text[k];
      if (!match) continue;
      for (std::size_t k = 0; k < text.size(); ++k) times.push_back(sent_[i + k].AtMs);
      i += text.size() - 1;
    }
    return times;
  }
  int Count(const std::string& text) const {
    return static_cast<int>(TimesOf(text).size() / text.size());
  }
  // DTR low, then high again, after `from` changes.
  std::vector<std::pair<int64_t, int64_t>> DtrPulses(std::size_t from) const {
    std::vector<std::pair<int64_t, int64_t>> pulses;
    const auto& changes = caller_.OutputChanges();
    for (std::size_t i = from; i + 1 < changes.size(); ++i)
      if (!changes[i].Dtr && changes[i + 1].Dtr)
        pulses.push_back({changes[i].AtMs, changes[i + 1].AtMs});
    return pulses;
  }

  std::vector<Sent> sent_;
};

// How the modem at the far end behaves.
struct ModemCase {
  const char* name;
  bool carrier_at_start = true;
  std::optional<std::string> answer;  // after the third escape character
  int answer_after_ms = 0;
  int hangs_up_at_ath = 1;  // 0: never
  int carrier_drops_after_escape_ms = -1;
  // What HangUp does.
  int escapes, commands, pulses;
  // When ATH follows the escape: at once (a "0" waiting), at the reply
  // wait's next pass after the answer came, or on its two-second limit.
  enum Reply { AtOnce, NextPass, Limit } reply;
};
void PrintTo(const ModemCase& c, std::ostream* os) { *os << c.name; }

class HangUpTest : public CarrierTest, public ::testing::WithParamInterface<ModemCase> {};

TEST_P(HangUpTest, TalksToTheModem) {
  const ModemCase& m = GetParam();
  StartRemote();
  SendString("Timed Out!\r\n");
  PortIn(0x80);
  const int64_t last_output = sent_.back().AtMs;
  int escapes_in_a_row = 0, commands = 0;
  std::string heard;
  caller_.OnSent([&](uint8_t c) {
    int64_t now = ClockMonotonicMs();
    sent_.push_back({now, static_cast<char>(c)});
    escapes_in_a_row = c == kEscape ? escapes_in_a_row + 1 : 0;
    if (escapes_in_a_row == 3) {
      if (m.answer) caller_.QueueBytesAt(now + m.answer_after_ms, *m.answer);
      if (m.carrier_drops_after_escape_ms >= 0)
        AtVirtualTime(now + m.carrier_drops_after_escape_ms, [this] { caller_.SetCarrier(false); });
    }
    heard += static_cast<char>(c);
    if (heard.ends_with("ATH\r") && ++commands == m.hangs_up_at_ath) caller_.SetCarrier(false);
  });
  caller_.SetCarrier(m.carrier_at_start);
  PortIn(0x80);
  const std::size_t changes_before = caller_.OutputChanges().size();
  const int64_t start = ClockMonotonicMs();
  HangUp();

  EXPECT_EQ(Count(std::string(3, kEscape)), m.escapes);
  EXPECT_EQ(Count("ATH\r"), m.commands);
  auto pulses = DtrPulses(changes_before);
  ASSERT_EQ(static_cast<int>(pulses.size()), m.pulses);
  if (m.pulses) {
    EXPECT_EQ(pulses[0].second - pulses[0].first, 500) << "one pulse of 500 ms";
  }
  if (m.escapes == 0) {
    EXPECT_EQ(ClockMonotonicMs() - start, 100) << "the 100 ms pause only";
  }
  std::vector<int64_t> escapes = TimesOf(std::string(3, kEscape));
  std::vector<int64_t> ath = TimesOf("ATH\r");
  for (std::size_t e = 0; e < escapes.size(); e += 3) {
    SCOPED_TRACE("escape " + std::to_string(e / 3 + 1));
    int64_t before = e == 0 ? last_output : ath[e / 3 * 4 - 1];
    EXPECT_GE(escapes[e] - before, 1000) << "a second of silence before it, at least";
    EXPECT_EQ(escapes[e + 1] - escapes[e], 20);
    EXPECT_EQ(escapes[e + 2] - escapes[e + 1], 20);
  }
  for (std::size_t a = 0; a < ath.size(); a += 4) {
    SCOPED_TRACE("command " + std::to_string(a / 4 + 1));
    EXPECT_EQ(ath[a + 1] - ath[a], 10);
    EXPECT_EQ(ath[a + 2] - ath[a + 1], 10);
    EXPECT_EQ(ath[a + 3] - ath[a + 2], 10);
    int64_t wait = ath[a] - escapes[a / 4 * 3 + 2];
    switch (m.reply) {
      case ModemCase::AtOnce:
        EXPECT_LE(wait, 100) << "the answer ends the wait";
        break;
      case ModemCase::NextPass:
        EXPECT_GE(wait, m.answer_after_ms);
        EXPECT_LE(wait, m.answer_after_ms + 1000) << "read at the next tick of the seconds";
        break;
      case ModemCase::Limit:
        // The seconds count has moved on twice.
        EXPECT_GE(wait, 1000);
        EXPECT_LE(wait, 2020);
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HangUpTest,
                         ::testing::Values(ModemCase{.name = "AnswersAtOnce",
                                                     .answer = "0",
                                                     .escapes = 1,
                                                     .commands = 1,
                                                     .pulses = 0,
                                                     .reply = ModemCase::AtOnce},
                                           ModemCase{.name = "AnswersLate",
                                                     .answer = "0",
                                                     .answer_after_ms = 600,
                                                     .escapes = 1,
                                                     .commands = 1,
                                                     .pulses = 0,
                                                     .reply = ModemCase::NextPass},
                                           ModemCase{.name = "NeverAnswersButHangsUp",
                                                     .answer = std::nullopt,
                                                     .escapes = 1,
                                                     .commands = 1,
                                                     .pulses = 0,
                                                     .reply = ModemCase::Limit},
                                           ModemCase{.name = "VerboseResultCode",
                                                     .answer = "OK\r\n",
                                                     .escapes = 1,
                                                     .commands = 1,
                                                     .pulses = 0,
                                                     .reply = ModemCase::Limit},
                                           ModemCase{.name = "ZeroBehindThreeOtherCharacters",
                                                     .answer = "xyz0",
                                                     .escapes = 1,
                                                     .commands = 1,
                                                     .pulses = 0,
                                                     .reply = ModemCase::Limit},
                                           ModemCase{.name = "AnswersAfterTheCarrierIsGone",
                                                     .answer = "0",
                                                     .answer_after_ms = 700,
                                                     .hangs_up_at_ath = 0,
                                                     .carrier_drops_after_escape_ms = 300,
                                                     .escapes = 1,
                                                     .commands = 1,
                                                     .pulses = 0,
                                                     .reply = ModemCase::NextPass},
                                           ModemCase{.name = "SecondAttempt",
                                                     .answer = "0",
                                                     .hangs_up_at_ath = 2,
                                                     .escapes = 2,
                                                     .commands = 2,
                                                     .pulses = 0,
                                                     .reply = ModemCase::AtOnce},
                                           ModemCase{.name = "CarrierStaysThroughBothAttempts",
                                                     .answer = "0",
                                                     .hangs_up_at_ath = 0,
                                                     .escapes = 2,
                                                     .commands = 2,
                                                     .pulses = 1,
                                                     .reply = ModemCase::AtOnce},
                                           ModemCase{.name = "CarrierGoneBeforeTheCall",
                                                     .carrier_at_start = false,
                                                     .answer = std::nullopt,
                                                     .escapes = 0,
                                                     .commands = 0,
                                                     .pulses = 0,
                                                     .reply = ModemCase::Limit}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CarrierTest, CallerBytesThatKeepComingAreQuietedFirst) {
  ClockUseVirtual(fixture::Noon());  // 12:00:00.50
  StartRemote();
  int64_t start = ClockMonotonicMs();
  // One waiting now, then one every 40 ms, never at a pass of the quieting
  // (which looks every 50 ms): a byte that arrives just then waits in the
  // UART's FIFO for its time-out, as on a 16550.
  caller_.QueueBytes("k");
  for (int at = 5; at <= 565; at += 40) caller_.QueueBytesAt(start + at, "k");
  PortIn(0x80);
  PortIn(0x80);
  caller_.SetCarrier(true);
  caller_.OnSent([this](uint8_t c) {
    sent_.push_back({ClockMonotonicMs(), static_cast<char>(c)});
    if (c == '\r') caller_.SetCarrier(false);
  });
  HangUp();
  std::vector<int64_t> escapes = TimesOf(std::string(3, kEscape));
  ASSERT_EQ(escapes.size(), 3u);
  // Quiet from 650 ms on (the first pass that found nothing), the pause to
  // 750, so the guard wait starts in second 1 and ends at second 3.
  EXPECT_EQ(escapes[0] - start, 3000 - 500);
  EXPECT_FALSE(SerialCharReady()) << "what the caller sent was purged";
}

struct WaitCase {
  const char* name;
  uint8_t hour, minute, second, hundredths;
  double seconds;
  int64_t waited_ms;
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class WaitSecondsTest : public CarrierTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitSecondsTest, WaitsForTheWholeSecondClock) {
  const WaitCase& c = GetParam();
  DosDateTime t = fixture::Noon();
  t.Hour = c.hour;
  t.Minute = c.minute;
  t.Second = c.second;
  t.Hundredths = c.hundredths;
  ClockUseVirtual(t);
  int64_t start = ClockMonotonicMs();
  WaitSeconds(c.seconds);
  EXPECT_EQ(ClockMonotonicMs() - start, c.waited_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WaitSecondsTest,
    ::testing::Values(WaitCase{"NothingToWait", 12, 0, 0, 50, 0.0, 0},
                      WaitCase{"ThreeTenthsJustBeforeATick", 12, 0, 0, 99, 0.3, 10},
                      WaitCase{"ThreeTenthsRightAfterATick", 12, 0, 0, 0, 0.3, 1000},
                      WaitCase{"EightTenthsMidSecond", 12, 0, 0, 50, 0.8, 500},
                      WaitCase{"TwoSecondsJustBeforeATick", 12, 0, 0, 99, 2.0, 1010},
                      WaitCase{"TwoSecondsRightAfterATick", 12, 0, 0, 0, 2.0, 2000},
                      WaitCase{"AcrossMidnightNotForADay", 23, 59, 59, 50, 2.0, 1500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CarrierTest, ModemSendPausesTenMillisecondsAfterEachCharacter) {
  StartRemote();
  int64_t start = ClockMonotonicMs();
  ModemCommand("AT");
  EXPECT_EQ(ClockMonotonicMs() - start, 30);
  EXPECT_EQ(TimesOf("AT\r"), (std::vector<int64_t>{start, start + 10, start + 20}));
}

TEST_F(CarrierTest, CarrierDetectedReadsBitSevenOfTheModemStatus) {
  for (int com = 1; com <= 4; ++com) {
    for (bool dcd : {true, false}) {
      SCOPED_TRACE("COM" + std::to_string(com) + (dcd ? " with carrier" : " without"));
      caller_ = ScriptedLine();
      Start(com);
      caller_.SetCarrier(dcd);
      EXPECT_EQ(CarrierDetected(), dcd);
      EXPECT_EQ(ExitCodeOf([] { EXPECT_TRUE(CarrierOk()); }), dcd ? -1 : 0)
          << "a lost carrier ends the door with 0";
    }
  }
}

TEST_F(CarrierTest, LocalModeAndPortsWithoutAUartTouchNoPort) {
  Start(1);
  caller_.SetCarrier(false);
  DoorState.RemoteMode = false;
  StartPortTrace();
  EXPECT_TRUE(CarrierOk());
  DoorState.ComPort = 5;
  EXPECT_FALSE(CarrierDetected());
  StopPortTrace();
  EXPECT_TRUE(PortTrace().empty());
}

// The door's hang-up against the line's own modem: it must see the escape
// and the command in what the door sends, and the caller must see neither.
class ModemHangUpTest : public CarrierTest {
 protected:
  void StartWithModem() {
    StartRemote();
    modem_.emplace(caller_, [this] {
      ++hang_ups_;
      caller_.SetCarrier(false);
    });
    AttachLine(1, &*modem_);
  }
  std::optional<ModemLine> modem_;
  int hang_ups_ = 0;
};

TEST_F(ModemHangUpTest, TheDoorsHangUpReachesTheModemAndNothingOfItTheCaller) {
  StartWithModem();
  SendString(std::string("bye \x01 for now\r\n"));
  const std::size_t changes_before = caller_.OutputChanges().size();
  HangUp();
  EXPECT_EQ(hang_ups_, 1);
  EXPECT_FALSE(CarrierDetected());
  EXPECT_EQ(caller_.Sent(), "bye \x01 for now\r\n") << "a lone Ctrl-A passes; the escape does not";
  EXPECT_TRUE(DtrPulses(changes_before).empty()) << "the first attempt was enough";
  EXPECT_EQ(ExitCodeOf([] { CarrierOk(); }), 0);
}

TEST_F(ModemHangUpTest, TheDtrPulseHangsUpTheModem) {
  StartWithModem();
  PulseDtr();
  EXPECT_EQ(hang_ups_, 1);
  EXPECT_FALSE(CarrierDetected());
}

}  // namespace
