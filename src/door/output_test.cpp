#include "door/output.h"

#include "door/keys.h"
#include "door/output_abort.h"
#include "door_fixture.h"
#include "serial/serial_fixture.h"

namespace {

class DoorOutput : public DoorFixture {};

struct ColourCase {
  const char* name;
  bool ansi;
  ColourCode colour;
  Blink blink;
  uint8_t local_attribute;  // the console attribute after the call, background black
};

class WriteColourTest : public DoorFixture, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(WriteColourTest, SetsTheLocalColour) {
  const ColourCase& c = GetParam();
  DoorState.CallerHasAnsi = c.ansi;
  SetTextAttribute(0x17);  // some other colour on blue
  // With output aborted nothing is written, so the ANSI reset in the text
  // does not hide the local colour that was set.
  DoorState.OutputAborted = true;
  WriteColour("", c.colour, c.blink);
  EXPECT_EQ(TextAttribute(), c.local_attribute);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteColourTest,
    ::testing::Values(
        // Without ANSI every colour is light grey and the background stays.
        ColourCase{"PlainRedBlink", false, 4, Blink::On, 0x17},
        ColourCase{"PlainYellow", false, 6, Blink::Off, 0x17},
        ColourCase{"AnsiColourZero", true, 0, Blink::On, 0x17},
        // With ANSI the dark entries 1-5 and bright 14, 15; black background.
        ColourCase{"AnsiBlue", true, 1, Blink::Off, 0x01},
        ColourCase{"AnsiGreen", true, 2, Blink::Off, 0x02},
        ColourCase{"AnsiCyan", true, 3, Blink::Off, 0x03},
        ColourCase{"AnsiRed", true, 4, Blink::Off, 0x04},
        ColourCase{"AnsiRedBlink", true, 4, Blink::On, 0x84},
        ColourCase{"AnsiMagenta", true, 5, Blink::Off, 0x05},
        ColourCase{"AnsiYellow", true, 6, Blink::Off, 0x0E},
        ColourCase{"AnsiWhiteBlink", true, 7, Blink::On, 0x8F},
        ColourCase{"AnsiAboveSevenKeepsForeground", true, 9, Blink::Off, 0x07}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

TEST_F(DoorOutput, AnsiTextShowsLocallyInTheCallersColours) {
  DoorState.CallerHasAnsi = true;
  WriteColourLn("x", Colour::Red, Blink::Off);
  // The sequences are interpreted, not shown: one red (bold) x, then reset.
  EXPECT_EQ(TrimmedRow(1), "x");
  EXPECT_EQ(ScreenAt(1, 1).Attr, 0x0C);
  EXPECT_EQ(TextAttribute(), 0x07) << "the reset sequence follows the line end";
  EXPECT_EQ(CursorRow(), 2);
}

TEST_F(DoorOutput, LineFeedOnRow24ScrollsOnlyTheWindow) {
  ConsoleWindow(1, 25, 80, 25);
  ConsoleWrite("status");
  ConsoleWindow(1, 1, 80, 24);
  for (int i = 1; i <= 24; ++i) DoorWriteLn(PString("line ") + char('A' + i - 1));
  // 24 line ends from row 1: the window scrolled once and the cursor is on row 24.
  EXPECT_EQ(TrimmedRow(1), "line B");
  EXPECT_EQ(TrimmedRow(23), "line X");
  EXPECT_EQ(TrimmedRow(24), "");
  EXPECT_EQ(TrimmedRow(25), "status");
  EXPECT_EQ(CursorRow(), 24);
  EXPECT_EQ(CursorColumn(), 1);
}

TEST_F(DoorOutput, LineFeedOnRow24OfTheWholeScreenDoesNotScroll) {
  PlaceCursor(1, 24);
  DoorWrite("first\r\n");
  DoorWrite("second");
  EXPECT_EQ(CursorRow(), 24);
  EXPECT_EQ(TrimmedRow(24), "second");
  EXPECT_EQ(TrimmedRow(25), "");
}

TEST_F(DoorOutput, JoinedTextsAreCutAt255) {
  PString text(std::string(254, 'a'));
  DoorWriteLn(text);  // the CR fits, the LF does not
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 4)
      << "254 characters fill three rows and a bit; CR goes to column 1, no LF";
}

TEST_F(DoorOutput, NothingIsWrittenWhileOutputIsAborted) {
  DoorState.OutputAborted = true;
  DoorWriteLn("hidden");
  WriteColourLn("hidden", Colour::Cyan, Blink::Off);
  EXPECT_EQ(TrimmedRow(1), "");
  ResumeOutput();
  DoorWriteLn("shown");
  EXPECT_EQ(TrimmedRow(1), "shown");
}

// A prompt on a paced line: the caller typed a key before it, and types
// another the moment its last visible character reaches the far end.
struct PromptCase {
  const char* name;
  bool ansi;
  ColourCode colour;
  UartKind uart;
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class WritePromptTest : public SerialTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(WritePromptTest, DropsWhatCameBeforeItAndKeepsAKeyTypedWhenItIsSeen) {
  const PromptCase& row = GetParam();
  DoorState.RemoteMode = true;
  DoorState.CallerHasAnsi = row.ansi;
  Start(1, row.uart, 2400);
  const std::string text = "Press a key ";
  std::string seen;
  caller_.OnSent([&](uint8_t c) {
    seen += static_cast<char>(c);
    if (seen.ends_with(text)) caller_.QueueBytes("k");
  });
  caller_.QueueBytes("x");
  WritePrompt(PString(text), row.colour);
  std::string taken;
  const int64_t until = ClockMonotonicMs() + 500;
  RunUntil([&] {
    if (uint8_t key = PollKey()) taken += static_cast<char>(key);
    return ClockMonotonicMs() >= until;
  });
  EXPECT_EQ(taken, "k") << "the key before the prompt dropped, the one after it kept";
  RunUntilSent();
  EXPECT_TRUE(caller_.Sent().ends_with(
      row.ansi && row.colour != Colour::Plain ? text + "\x1b[00;40m" : text))
      << "the colour reset, when there is one, still follows the text";
}

INSTANTIATE_TEST_SUITE_P(
    Table, WritePromptTest,
    ::testing::Values(PromptCase{"AnsiYellowFifo", true, Colour::Yellow, UartKind::Uart16550A},
                      PromptCase{"AnsiBlueNoFifo", true, Colour::Blue, UartKind::Uart16450},
                      PromptCase{"AnsiPlain", true, Colour::Plain, UartKind::Uart16550A},
                      PromptCase{"NoAnsiYellow", false, Colour::Yellow, UartKind::Uart16550A}),
    [](const ::testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.name); });

}  // namespace
