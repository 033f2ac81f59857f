#include "platform/runtime/pstring.h"

#include <gtest/gtest.h>

namespace {

TEST(PString, JoinsAreCutAt255) {
  PString a(std::string(200, 'a'));
  PString b = a + std::string(100, 'b').c_str();
  EXPECT_EQ(b.size(), 255u);
  EXPECT_EQ(b[254], 'b');
  PString c(std::string(300, 'c'));
  EXPECT_EQ(c.size(), 255u);
  EXPECT_EQ((c + 'x').size(), 255u);
  EXPECT_EQ(PString("abc").From(1).str(), "bc");
  EXPECT_EQ(PString("abc").From(5).str(), "");
  EXPECT_EQ(PString::OfChar(0).size(), 1u);
  EXPECT_TRUE(PString(std::string_view()).empty()) << "a view of nothing, as a missing line gives";
}

}  // namespace
