#include "platform/runtime/random.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(Random, PicksAreUniformAndInRange) {
  RandomSeed(12345);
  std::map<uint32_t, int> counts;
  for (int i = 0; i < 70000; ++i) {
    uint32_t r = RandomBelow(7);
    ASSERT_LT(r, 7u);
    ++counts[r];
  }
  ASSERT_EQ(counts.size(), 7u);
  for (auto& [value, count] : counts) EXPECT_NEAR(count, 10000, 500) << value;
  EXPECT_EQ(RandomBelow(0), 0u);
  EXPECT_EQ(RandomBelow(1), 0u);
}

}  // namespace
