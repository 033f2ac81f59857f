#include "platform/runtime/number.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct NumberCase {
  const char* text;
  std::optional<int32_t> value;
};

TEST(TextToNumber, Table) {
  const NumberCase cases[] = {
      {"0", 0},
      {"123", 123},
      {"  42", 42},
      {"+7", 7},
      {"-7", -7},
      {"$1F", 31},
      {"$ff", 255},
      {"-$10", -16},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"12 ", std::nullopt},
      {"1 2", std::nullopt},
      {"+-1", std::nullopt},
      {"$", std::nullopt},
      {"0x10", std::nullopt},
      {"$G", std::nullopt},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483648", INT32_MIN},
      {"-2147483649", std::nullopt},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"\t5", std::nullopt},
  };
  for (const NumberCase& c : cases)
    EXPECT_EQ(TextToNumber(c.text), c.value) << "'" << c.text << "'";
}

}  // namespace
