#include "door/keys.h"

#include "door/output.h"
#include "door/output_abort.h"
#include "door_fixture.h"

namespace {

class KeyInput : public DoorFixture {};
class OutputAbort : public DoorFixture {};

TEST_F(KeyInput, PollKeyWithNothingWaitingGivesZero) {
  DoorState.LastKey = 'x';
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(DoorState.LastKey, 0);
}

TEST_F(KeyInput, PollKeyReturnsAKeyAsTyped) {
  PushKeys("q");
  EXPECT_EQ(PollKey(), 'q');
  EXPECT_EQ(DoorState.LastKey, 'q');
}

struct ExtendedKeyCase {
  const char* name;
  uint8_t scan;
};

class ExtendedKeyTest : public DoorFixture,
                        public ::testing::WithParamInterface<ExtendedKeyCase> {};

TEST_P(ExtendedKeyTest, IsSwallowed) {
  PushKeys(std::string("\0", 1) + static_cast<char>(GetParam().scan) + "1");
  EXPECT_EQ(PollKey(), 0);
  EXPECT_EQ(PollKey(), '1') << "the scan code is not left behind";
}

INSTANTIATE_TEST_SUITE_P(Table, ExtendedKeyTest,
                         ::testing::Values(ExtendedKeyCase{"F1", 0x3B}, ExtendedKeyCase{"Up", 0x48},
                                           ExtendedKeyCase{"ShiftF2", 0x55},
                                           ExtendedKeyCase{"ShiftF9InLocalMode", 0x5C}),
                         [](const ::testing::TestParamInfo<ExtendedKeyCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(KeyInput, ShiftF1InLocalModeEndsWithCodeOneAndWritesNothing) {
  PushKeys(std::string("\0\x54", 2));
  EXPECT_EQ(ExitCodeOf([] { PollKey(); }), 1);
  EXPECT_EQ(TrimmedRow(1), "");
  EXPECT_EQ(CursorRow(), 1);
}

TEST_F(KeyInput, FlushInputDropsEveryWaitingKey) {
  PushKeys(std::string("ab\0\x3B", 4) + "c");
  FlushInput();
  EXPECT_FALSE(KeyWaiting());
}

struct AbortCase {
  const char* name;
  std::string key;
  bool aborts;
};

class OutputAbortTest : public DoorFixture, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(OutputAbortTest, KeyWaitingAtAWrite) {
  PushKeys(GetParam().key);
  DoorWrite("text");
  EXPECT_EQ(DoorState.OutputAborted, GetParam().aborts);
  EXPECT_EQ(TrimmedRow(1), GetParam().aborts ? "" : "text");
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputAbortTest,
    ::testing::Values(AbortCase{"CtrlC", "\x03", true}, AbortCase{"CtrlK", "\x0B", true},
                      AbortCase{"Space", " ", true}, AbortCase{"Letter", "a", false},
                      AbortCase{"Enter", "\r", false}),
    [](const ::testing::TestParamInfo<AbortCase>& info) { return std::string(info.param.name); });

TEST_F(OutputAbort, AbortCheckConsumesOneKeyPerWrite) {
  PushKeys("ab ");
  DoorWrite("1");
  DoorWrite("2");
  EXPECT_FALSE(DoorState.OutputAborted);
  EXPECT_EQ(PollKey(), ' ') << "the third key still waits";
}

TEST_F(OutputAbort, AbortCheckReadsTheSysopKeyAsPlainCharacters) {
  // The check reads the 0 of Shift+F1; its scan code then reaches the game
  // as the letter T with no sysop effect.
  PushKeys(std::string("\0\x54", 2));
  DoorWrite("");
  EXPECT_EQ(PollKey(), 'T');
}

TEST_F(OutputAbort, AnEmptyWriteStillRunsTheCheck) {
  PushKeys(" ");
  DoorWrite("");
  EXPECT_TRUE(DoorState.OutputAborted);
}

TEST_F(OutputAbort, AnAbortStopsTheWritesThatFollow) {
  DoorWrite("abc");
  PushKeys(" ");
  DoorWrite("def");
  EXPECT_TRUE(DoorState.OutputAborted);
  EXPECT_EQ(TrimmedRow(1), "abc");
}

}  // namespace
