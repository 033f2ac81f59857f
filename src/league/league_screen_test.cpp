// The league's screen at the end of a visit: there when the sysop asks for
// it, with the review's ENTER prompt and time-out, and nothing otherwise.
#include "league/league_screen.h"

#include "league/league_list.h"
#include "league/league_settings.h"
#include "topten/topten_fixture.h"

namespace {

using topten::Entry;

constexpr const char* kEnterPrompt = "     Press your ENTER key to continue";

class LeagueScreen : public TopTenTest {
 protected:
  void WriteTheLeague() {
    ASSERT_EQ(WriteLeagueBulletins({{"NORTH-1", "NORTH", Entry(90, "ALPHA")}}, "Sea").str(), "");
  }
};

TEST_F(LeagueScreen, ShownAfterTheReviewWhenAsked) {
  WriteTheLeague();
  LeagueSettings.AtEnd = LeagueAtEnd::Shown;
  int64_t start = ClockMonotonicMs();
  ShowLeagueAtEnd();
  std::vector<std::string> expected = {"", fixture::DefaultHeader,
                                       "             - League Top Ten: Sea -",
                                       Entry(90, "ALPHA") + "  NORTH"};
  for (int i = 1; i < TopTenSize; ++i) expected.push_back(PlaceholderEntry);
  expected.insert(expected.end(), {"", kEnterPrompt, ""});
  std::vector<std::string> rows = TrimmedRows();
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + expected.size()), expected);
  // The review's time-out: from 12:00:00.50 the wait ends at 12:00:46.00.
  EXPECT_EQ(ClockMonotonicMs() - start, 45500);
}

TEST_F(LeagueScreen, TheReviewsEnterEndsIt) {
  WriteTheLeague();
  LeagueSettings.AtEnd = LeagueAtEnd::Shown;
  int64_t start = ClockMonotonicMs();
  PushKeysAt(start + 1000, "x");  // after the prompt has dropped type-ahead
  PushKeysAt(start + 2000, "\r");
  ShowLeagueAtEnd();
  EXPECT_TRUE(ScreenHas(kEnterPrompt));
  EXPECT_EQ(ClockMonotonicMs() - start, 2000) << "another key is passed by, ENTER ends it";
}

TEST_F(LeagueScreen, BeforeTheFirstListThePlacesAreOpen) {
  LeagueSettings.AtEnd = LeagueAtEnd::Shown;
  LeagueSettings.Name = "Sea";
  ShowLeagueAtEnd();
  EXPECT_TRUE(ScreenHas("- League Top Ten: Sea -"));
  EXPECT_TRUE(ScreenHas(PlaceholderEntry));
  EXPECT_FALSE(Exists("ZXLEAGUE.TOP")) << "a screen writes nothing";
}

TEST_F(LeagueScreen, WithoutTheSettingNothingAtAll) {
  WriteTheLeague();
  ShowLeagueAtEnd();
  EXPECT_EQ(TrimmedRows(), std::vector<std::string>(ScreenRows, ""));
}

}  // namespace
