// The README's table of settings is the one the code registers.
#include <gtest/gtest.h>

#include <string>

#include "app/settings.h"
#include "file_bytes.h"
#include "platform/config/config.h"
#include "platform/config/settings.h"

namespace {

constexpr const char* kStart =
    "<!-- the settings table: made from the code's table, a test checks it -->\n";
constexpr const char* kEnd = "<!-- end of the settings table -->";

TEST(SettingsTable, TheReadmeShowsTheTableTheCodeHas) {
  ResetSettings();
  RegisterPlatformSettings();
  RegisterDoorSettings();
  std::string expected = SettingsMarkdownTable();
  ResetSettings();
  ResetConfig();

  std::string readme = ReadBytes(std::string(ZORBELIX_SOURCE_DIR) + "/README.md");
  std::size_t start = readme.find(kStart);
  std::size_t end = readme.find(kEnd);
  ASSERT_NE(start, std::string::npos) << "the README lost its table's markers";
  ASSERT_NE(end, std::string::npos);
  start += std::string(kStart).size();
  EXPECT_EQ(readme.substr(start, end - start), expected)
      << "put this table between the README's markers:\n"
      << expected;
}

}  // namespace
