#include "platform/line/hayes_modem.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One step of a script: the door sends `bytes` one per `gap_ms` from `at_ms`,
// or (bytes empty) time passes to `at_ms`, or DTR drops.
struct Step {
  int64_t at_ms;
  std::string bytes;
  int64_t gap_ms = 0;
  bool dtr_drop = false;
};
Step Door(int64_t at, std::string bytes, int64_t gap = 0) { return {at, std::move(bytes), gap}; }
Step Quiet(int64_t until) { return {until, ""}; }
Step DtrDrop(int64_t at) { return {at, "", 0, true}; }

const std::string A = "\x01";  // the escape character
const std::string AAA = A + A + A;

struct ModemCase {
  const char* name;
  std::vector<Step> steps;
  std::string to_caller;  // everything the caller got
  std::string replies;    // everything the door got back
  HayesModem::State mode;
};
void PrintTo(const ModemCase& c, std::ostream* os) { *os << c.name; }

class HayesModemTest : public ::testing::TestWithParam<ModemCase> {};

TEST_P(HayesModemTest, Script) {
  // The connection came up at 0.
  HayesModem modem(0);
  std::string to_caller, replies;
  for (const Step& step : GetParam().steps) {
    if (step.dtr_drop) {
      modem.Tick(step.at_ms, to_caller);
      modem.DtrDropped();
    } else if (step.bytes.empty()) {
      // Time passes in small steps, as the door's safe points would see it.
      for (int64_t t = 0; t <= step.at_ms; t += 10) modem.Tick(t, to_caller);
    } else {
      int64_t t = step.at_ms;
      for (char c : step.bytes) {
        modem.FromDoor(static_cast<uint8_t>(c), t, to_caller);
        t += step.gap_ms;
      }
    }
    replies += modem.TakeReplies();
  }
  EXPECT_EQ(to_caller, GetParam().to_caller);
  EXPECT_EQ(replies, GetParam().replies);
  EXPECT_EQ(modem.Mode(), GetParam().mode);
}

using S = HayesModem::State;

// The door's hang-up: Ctrl-A three times 20 ms apart after a guard of at
// least a second, then "ATH" CR a little over a second later, 10 ms apart.
INSTANTIATE_TEST_SUITE_P(
    Table, HayesModemTest,
    ::testing::Values(
        ModemCase{"DataPasses", {Door(0, "hello\r\n")}, "hello\r\n", "", S::Data},
        ModemCase{"EscapeThenAth",
                  {Door(500, "bye"), Door(1600, AAA, 20), Quiet(2300), Door(3000, "ATH\r", 10)},
                  "bye",
                  "0\r0\r",
                  S::HungUp},
        ModemCase{"EscapeThenAth0InLowerCase",
                  {Door(1200, AAA, 20), Quiet(1800), Door(2000, "ath0\r", 10)},
                  "",
                  "0\r0\r",
                  S::HungUp},
        ModemCase{"EscapeThenAtoGoesBackOnLine",
                  {Door(1200, AAA, 20), Quiet(1800), Door(2000, "ATO\r", 10), Door(2100, "more")},
                  "more",
                  "0\r",
                  S::Data},
        ModemCase{"EscapeRightAtTheStartNeedsTheGuardFromTheConnection",
                  {Door(100, AAA, 20), Quiet(1000)},
                  AAA,
                  "",
                  S::Data},
        ModemCase{"EscapeTooSoonAfterOutputIsData",
                  {Door(1000, "x"), Door(1500, AAA, 20), Quiet(3000)},
                  "x" + AAA,
                  "",
                  S::Data},
        ModemCase{"CtrlAAloneAfterTheGuardPassesOnceItCannotBeAnEscape",
                  {Door(2000, A), Quiet(3100)},
                  A,
                  "",
                  S::Data},
        ModemCase{
            "CtrlAFollowedAtOnceByDataPasses", {Door(2000, A + "b", 5)}, A + "b", "", S::Data},
        ModemCase{"FourEscapeCharactersAreData",
                  {Door(2000, AAA + A, 20), Quiet(3000)},
                  AAA + A,
                  "",
                  S::Data},
        ModemCase{"OutputWithinTheTrailingSilenceCancels",
                  {Door(2000, AAA, 20), Door(2300, "z"), Quiet(3000)},
                  AAA + "z",
                  "",
                  S::Data},
        ModemCase{"EscapeCharactersTooFarApartAreData",
                  {Door(2000, A + A, 1100), Quiet(3000), Door(4000, "!")},
                  A + A + "!",
                  "",
                  S::Data},
        ModemCase{"EscapeCharactersUpToAGuardApartCount",
                  {Door(2000, AAA, 900), Quiet(4400)},
                  "",
                  "0\r",
                  S::Command},
        ModemCase{"SlowPairThenAFreshEscapeStillCounts",
                  {Door(2000, A + A, 1100), Door(4200, AAA, 20), Quiet(4800)},
                  A + A,
                  "0\r",
                  S::Command},
        ModemCase{"CommandModeAnswersAtAndAnythingElseWithZero",
                  {Door(1200, AAA, 20), Quiet(1800), Door(2000, "AT\r\nATZ\rxyz\r\r", 10)},
                  "",
                  "0\r0\r0\r0\r",
                  S::Command},
        ModemCase{"BackspaceEditsTheCommand",
                  {Door(1200, AAA, 20), Quiet(1800), Door(2000, "ATX\bH\r", 10)},
                  "",
                  "0\r0\r",
                  S::HungUp},
        ModemCase{"DtrDropHangsUpInDataMode", {Door(0, "hi"), DtrDrop(50)}, "hi", "", S::HungUp},
        ModemCase{"DtrDropDropsAHeldEscape",
                  {Door(1200, A + A, 20), DtrDrop(1300), Quiet(3000)},
                  "",
                  "",
                  S::HungUp},
        ModemCase{"NothingAfterTheHangUp",
                  {Door(1200, AAA, 20), Quiet(1800), Door(2000, "ATH\r", 10), Door(2500, "late")},
                  "",
                  "0\r0\r",
                  S::HungUp}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HayesModemDeadlineTest, NamesTheMomentTheHeldEscapeIsDecided) {
  HayesModem modem(0);
  std::string out;
  EXPECT_EQ(modem.Deadline(), -1);
  modem.FromDoor(0x01, 2000, out);
  EXPECT_EQ(modem.Deadline(), 2000 + HayesModem::GuardMs + 1) << "one held: falls through";
  modem.FromDoor(0x01, 2020, out);
  modem.FromDoor(0x01, 2040, out);
  EXPECT_EQ(modem.Deadline(), 2040 + HayesModem::TrailingSilenceMs) << "three held: command mode";
  modem.Tick(2040 + HayesModem::TrailingSilenceMs, out);
  EXPECT_EQ(modem.Mode(), HayesModem::State::Command);
  EXPECT_EQ(modem.Deadline(), -1);
}

}  // namespace
