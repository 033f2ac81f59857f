#include <algorithm>

#include "serial/serial_fixture.h"
#include "serial/trace_expect_fixture.h"

namespace {

using namespace serial_test;

using TransmitTest = SerialTest;

std::string Pattern(int n, int seed = 0) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('!' + (i * 7 + seed) % 90);
  return s;
}

// Puts `text` into the transmit ring as the buffered path does once it has
// made room, without the wait for room.
void QueueAll(const std::string& text) {
  for (std::size_t at = 0; at < text.size(); at += PString::MaxLength) {
    const std::string piece = text.substr(at, PString::MaxLength);
    QueueTransmit(reinterpret_cast<const uint8_t*>(piece.data()),
                  static_cast<uint16_t>(piece.size()));
  }
}

TEST_F(TransmitTest, AnEmptyTextTouchesNoPortAndSendsNothing) {
  struct Row {
    const char* name;
    bool buffered;
    bool cts;
  };
  const Row rows[] = {
      {"direct, CTS present", false, true},
      {"direct, CTS low: no wait for it either", false, false},
      {"buffered", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SerialDriverInit();
    caller_ = ScriptedLine();
    Start(1);
    SerialSettings.BufferedTransmit = row.buffered;
    caller_.SetClearToSend(row.cts);
    PortIn(0x80);  // the modem-status interrupt, if any, is over
    const int64_t before = ClockMonotonicMs();
    StartPortTrace();
    SendString("");
    StopPortTrace();
    EXPECT_TRUE(PortTrace().empty()) << TraceText(PortTrace(), {});
    EXPECT_EQ(ClockMonotonicMs(), before);
    EXPECT_TRUE(SerialSettings.CtsRtsFlow);
    PortIn(0x80);
    EXPECT_EQ(caller_.Sent(), "");
  }
}

TEST_F(TransmitTest, DirectPathTestsCtsThenWaitsForTheHoldingRegisterForEachCharacter) {
  Start(1, UartKind::Uart16450);
  const uint16_t b = Base();
  const int64_t before = ClockMonotonicNs();
  StartPortTrace();
  SendString("Hi!");
  StopPortTrace();
  // H goes straight on into the shift register and i waits in THR behind
  // it, so ! waits until H is out and i has moved on.
  const std::vector<Step> expected = {
      In(b + 6, 0xB0), In(b + 5, 0x60), Out(b, 'H'),         In(b + 6, 0xB0), In(b + 5, 0x20),
      Out(b, 'i'),     In(b + 6, 0xB0), Polled(b + 5, 0x00), In(b + 5, 0x20), Out(b, '!'),
  };
  EXPECT_FOLDED_TRACE(expected);
  EXPECT_EQ(ClockMonotonicNs() - before, ComUart(1).CharacterTime())
      << "the only wait is H's character time: none for CTS while it is present";
  EXPECT_TRUE(SerialSettings.CtsRtsFlow);
  RunUntilSent();
  EXPECT_EQ(caller_.Sent(), "Hi!");
}

TEST_F(TransmitTest, DirectPathDeliversALongTextInOrder) {
  Start(2, UartKind::Uart16550A);
  const std::string text = Pattern(255);
  SendString(text);
  RunUntilSent();
  EXPECT_EQ(caller_.Sent(), text);
  EXPECT_EQ(TransmitRing.Count, 0) << "the direct path leaves the ring alone";
}

TEST_F(TransmitTest, CtsStallOnTheVirtualClock) {
  constexpr int64_t kNone = -1;
  constexpr int64_t kBefore = 0;  // already waiting when the text is sent
  struct Row {
    const char* name;
    int64_t cts_back_at;  // all times from the start of the send, in ms
    int64_t key_at;
    int64_t caller_char_at;
    int64_t sent_from, sent_by;  // when SendString may return
    bool flow_after_6s;          // CtsRtsFlow just after the six seconds
    bool flow_at_end;            // and once the character is sent
    bool key_left;               // the local key is still there to read
    bool char_in_ring;           // the caller's character is still there to read
  };
  const Row rows[] = {
      {"CTS back in the first wait", 2500, kBefore, kNone, 2520, 2540, true, true, true, false},
      {"CTS back in the one-second wait: keys typed before stay", 5500, kBefore, kNone, 5500, 5540,
       true, true, true, false},
      {"CTS back while waiting in steps", 7050, kNone, kNone, 7050, 7150, false, true, false,
       false},
      {"CTS back after a long stall", 30050, kNone, kNone, 30050, 30150, false, true, false, false},
      {"a local key while waiting in steps", kNone, 7050, kNone, 7050, 7150, false, false, false,
       false},
      {"a key already waiting ends the first step", kNone, kBefore, kNone, 6000, 6150, false, false,
       false, false},
      {"a character from the caller while waiting in steps", kNone, kNone, 7050, 7050, 7150, false,
       false, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ResetEvents();
    ResetConsole();
    SerialDriverInit();
    caller_ = ScriptedLine();
    Start(1);
    const uint16_t b = Base();
    caller_.SetClearToSend(false);
    PortIn(0x80);
    const int64_t t0 = ClockMonotonicMs();
    // A minute on, CTS comes back and a key arrives whatever the row says,
    // so that a wait that does not end fails instead of hanging the test.
    const int64_t cts_back_at = row.cts_back_at != kNone ? row.cts_back_at : 60000;
    AtVirtualTime(t0 + cts_back_at, [this] { caller_.SetClearToSend(true); });
    PushKeysAt(t0 + 61000, "!");
    if (row.key_at == kBefore) PushKeys("k");
    if (row.key_at > kBefore) PushKeysAt(t0 + row.key_at, "k");
    if (row.caller_char_at != kNone) caller_.QueueBytesAt(t0 + row.caller_char_at, "z");
    static bool flow_at_5950, flow_at_6050;
    flow_at_5950 = flow_at_6050 = false;
    AtVirtualTime(t0 + 5950, [] { flow_at_5950 = SerialSettings.CtsRtsFlow; });
    AtVirtualTime(t0 + 6050, [] { flow_at_6050 = SerialSettings.CtsRtsFlow; });

    SendString("A");
    const int64_t elapsed = ClockMonotonicMs() - t0;
    EXPECT_GE(elapsed, row.sent_from);
    EXPECT_LE(elapsed, row.sent_by);
    EXPECT_EQ(SerialSettings.CtsRtsFlow, row.flow_at_end);
    if (elapsed < 6100) ClockAdvanceMs(6100 - elapsed);  // let both probes fire
    EXPECT_TRUE(flow_at_5950) << "flow control holds for the first six seconds";
    EXPECT_EQ(flow_at_6050, row.flow_after_6s);
    uint8_t key = 0;
    EXPECT_EQ(PeekKey(key), row.key_left);
    if (row.key_left) {
      EXPECT_EQ(key, 'k') << "the key typed before, still to be read";
    }
    EXPECT_EQ(SerialCharReady(), row.char_in_ring);
    if (row.char_in_ring) {
      EXPECT_EQ(SerialReadChar(), 'z');
    }

    // The following characters: tested for CTS only while flow control is
    // on. A is out by now; B goes on into the shift register, so C finds
    // THR empty again.
    RunUntilSent();
    StartPortTrace();
    SendString("BC");
    StopPortTrace();
    std::vector<Step> expected;
    for (uint8_t lsr : {0x60, 0x20}) {
      if (row.flow_at_end) expected.push_back(In(b + 6));
      expected.insert(expected.end(), {In(b + 5, lsr), Out(b, lsr == 0x60 ? 'B' : 'C')});
    }
    EXPECT_TRACE(expected);
    RunUntilSent();
    EXPECT_EQ(caller_.Sent(), "ABC") << "sent after the stall even without CTS";
  }
}

// Releases CTS the first time the main line reaches a safe point, and notes
// the most characters the transmit ring held at any safe point.
bool g_release_armed = false;
int g_most_waiting = 0;
ScriptedLine* g_released_line = nullptr;
void ReleaseCtsAndWatchRing() {
  g_most_waiting = std::max<int>(g_most_waiting, TransmitRing.Count);
  if (g_release_armed && g_released_line) {
    g_release_armed = false;
    g_released_line->SetClearToSend(true);
  }
}

TEST_F(TransmitTest, BufferedPathSendsThroughTheHandlerAndReturnsBeforeTheRingIsEmpty) {
  for (UartKind model : {UartKind::Uart16450, UartKind::Uart16550A}) {
    SCOPED_TRACE(UartKindName(model));
    SerialDriverInit();
    caller_ = ScriptedLine();
    Start(1, model);
    SerialSettings.BufferedTransmit = true;
    const std::string text = Pattern(40);
    StartPortTrace();
    SendString(text);
    EXPECT_GT(TransmitRing.Count, 0) << "SendString does not wait for the ring to drain";
    RunUntilSent();
    StopPortTrace();
    EXPECT_EQ(caller_.Sent(), text);
    EXPECT_EQ(TransmitRing.Count, 0);
    for (const PortAccess& a : PortTrace()) {
      if (a.Direction == PortDirection::Out && a.Port == Base()) {
        EXPECT_TRUE(a.InHandler) << "the main line wrote the data register";
      }
    }
  }
}

TEST_F(TransmitTest, BufferedPathWaitsForRoomAndNeverHoldsMoreThan4095) {
  // Characters the UART itself may hold, handed over but not yet on the line.
  constexpr int kInUart = 16;
  struct Row {
    const char* name;
    UartKind model;
    int waiting;  // already in the ring, held back for CTS
    int block;
  };
  const Row rows[] = {
      {"200 more with 95 free", UartKind::Uart16550A, 4000, 200},
      {"200 more with 95 free, no FIFO", UartKind::Uart16450, 4000, 200},
      {"one more into a full ring", UartKind::Uart16550A, 4095, 1},
      {"a block that just fits", UartKind::Uart16550A, 3840, 255},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ResetEvents();
    SerialDriverInit();
    caller_ = ScriptedLine();
    Start(1, row.model);
    SerialSettings.BufferedTransmit = true;
    caller_.SetClearToSend(false);
    PortIn(0x80);
    const std::string held = Pattern(row.waiting, 1);
    QueueAll(held);
    ASSERT_EQ(TransmitRing.Count, row.waiting);
    ASSERT_EQ(caller_.Sent(), "");

    g_most_waiting = 0;
    g_release_armed = true;
    g_released_line = &caller_;
    AddSafePointHook(ReleaseCtsAndWatchRing);
    const std::string block = Pattern(row.block, 2);
    SendString(block);
    const int in_ring_at_return = TransmitRing.Count;
    const int sent_before_return = static_cast<int>(caller_.Sent().size());
    RunUntilSent();
    RemoveSafePointHook(ReleaseCtsAndWatchRing);
    g_released_line = nullptr;

    EXPECT_LE(g_most_waiting, 4095);
    const int must_send_first = row.waiting + row.block - 4095;
    if (must_send_first > kInUart) {
      EXPECT_GE(sent_before_return + kInUart, must_send_first) << "the handler made room first";
    }
    if (must_send_first <= 0) {
      EXPECT_EQ(g_most_waiting, 4095) << "a block that fits goes in at once";
    }
    EXPECT_GE(in_ring_at_return, 4095 - 4 * FifoTransmitBurst)
        << "in as soon as it fits, not once the ring drained";
    EXPECT_TRUE(caller_.Sent() == held + block) << "every character once, in order";
    EXPECT_EQ(TransmitRing.Count, 0);
  }
}

}  // namespace
