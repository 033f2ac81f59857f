// The config file, read through the table of settings as --config FILE
// reads it, with nothing in the environment. Whatever it holds, an error
// names a line of the file, and so does each setting it gave; a file read
// without an error leaves every value in its range, and the settings it
// gave, written back as a file, read back the same.
#include <algorithm>
#include <string>
#include <vector>

#include "app/settings.h"
#include "core/door_state.h"
#include "fuzz_support.h"
#include "platform/config/config.h"
#include "platform/config/settings.h"
#include "platform/line/line_setting.h"

namespace {

constexpr const char* kFile = "zorbelix.ini";

SettingsResult Load(std::string_view text) {
  static const std::vector<std::string> no_environment;
  fuzz::WriteFile(kFile, text);
  SettingsInput input;
  input.ConfigFile = kFile;
  input.Environment = &no_environment;
  return LoadSettings(input);
}

int LinesOf(std::string_view text) {
  int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return text.empty() || text.back() == '\n' ? lines : lines + 1;
}

// "zorbelix.ini:LINE: ..." with a line the file has.
bool NamesALine(const std::string& error, int lines) {
  std::string prefix = std::string(kFile) + ":";
  if (error.compare(0, prefix.size(), prefix) != 0) return false;
  std::size_t digits = prefix.size();
  int line = 0;
  while (digits < error.size() && error[digits] >= '0' && error[digits] <= '9' && line <= lines)
    line = line * 10 + (error[digits++] - '0');
  return digits > prefix.size() && digits < error.size() && error[digits] == ':' && line >= 1 &&
         line <= lines;
}

struct Given {
  std::string Name, Value;
  bool operator==(const Given&) const = default;
};

// The settings the file gave, in the table's order.
std::vector<Given> FromTheFile() {
  std::vector<Given> given;
  for (const SettingRow& row : SettingRows()) {
    const SettingOrigin& origin = OriginOf(row.Name);
    if (origin.Source == SettingSource::File) given.push_back({row.Name, origin.Value});
  }
  return given;
}

std::string Written(const std::vector<Given>& given) {
  std::string text;
  for (const Given& g : given) {
    FilePlace place = FilePlaceOf(g.Name);
    // No blank after '=': the value may start with the inline comment's ';'.
    text += "[" + place.Section + "]\n" + place.Key + "=" + g.Value + "\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PowerOn();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  SettingsResult result = Load(text);
  int lines = LinesOf(text);
  FUZZ_CHECK(result.Warnings.empty());
  for (const std::string& error : result.Errors) FUZZ_CHECK(NamesALine(error, lines));
  std::vector<Given> given = FromTheFile();
  for (const Given& g : given) {
    const SettingOrigin& origin = OriginOf(g.Name);
    FUZZ_CHECK(origin.File == kFile && origin.Line >= 1 && origin.Line <= lines);
  }
  if (!result.Errors.empty()) return 0;

  if (OriginOf("ZORBELIX_BBS_NAME").Source == SettingSource::File) {
    FUZZ_CHECK(DoorState.BbsName.size() >= 1 && DoorState.BbsName.size() <= 40);
    FUZZ_CHECK(!fuzz::HasControlBytes(DoorState.BbsName.view()));
  }
  FUZZ_CHECK(DoorSettings.GuestMinutes >= 1 && DoorSettings.GuestMinutes <= 1440);
  FUZZ_CHECK(DoorSettings.DataFolder.size() <= 200);
  FUZZ_CHECK(Config().LockSeconds <= 3600);
  FUZZ_CHECK(Config().DosMajor >= 1 && Config().DosMinor <= 99);
  for (const ComPortSetting& port : Config().ComPorts)
    FUZZ_CHECK(port.Line.empty() || ParseLineSetting(port.Line).Setting);

  SettingsResult again = Load(Written(given));
  FUZZ_CHECK(again.Errors.empty());
  FUZZ_CHECK(FromTheFile() == given);
  return 0;
}
