/*
 * Runs a table of address texts through ParseFtnAddress and, for the valid ones, back through
 * FtnAddressText. Refused rows check only that no address comes back.
 */
#include "league/ftn_address.h"

#include <gtest/gtest.h>

namespace {

TEST(FtnAddress, ReadAndWritten) {
  struct Row {
    const char* name;
    const char* text;
    bool valid;
    FtnAddress address;
    const char* written;
  } rows[] = {
      {"Node", "1:2/3", true, {1, 2, 3, 0}, "1:2/3"},
      {"Point", "2:5020/999.1", true, {2, 5020, 999, 1}, "2:5020/999.1"},
      {"PointZeroIsTheNode", "1:2/3.0", true, {1, 2, 3, 0}, "1:2/3"},
      {"LargestNumbers",
       "32767:32767/32767.32767",
       true,
       {32767, 32767, 32767, 32767},
       "32767:32767/32767.32767"},
      {"ZoneZero", "0:2/3", false, {}, ""},
      {"NumberTooLarge", "1:32768/3", false, {}, ""},
      {"NoZone", "2/3", false, {}, ""},
      {"NoNode", "1:2/", false, {}, ""},
      {"Domain", "1:2/3@fidonet", false, {}, ""},
      {"BlankBehind", "1:2/3 ", false, {}, ""},
      {"Sign", "1:-2/3", false, {}, ""},
      {"Empty", "", false, {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<FtnAddress> address = ParseFtnAddress(row.text);
    // ASSERT leaves the test at the first mismatch, so the rows after it are not run.
    ASSERT_EQ(address.has_value(), row.valid);
    if (!address) continue;
    EXPECT_EQ(*address, row.address);
    // Compared with its own column because the text may change: "1:2/3.0" is written back as
    // "1:2/3".
    EXPECT_EQ(FtnAddressText(*address), row.written);
  }
}

}  // namespace
