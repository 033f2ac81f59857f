// What one COM port leads to, as ZORBELIX_COMn gives it. A setting that is
// refused says why; one that is taken has its values in their ranges, and
// written back as a sysop would write it (kind, address as AddressText puts
// it, every option) it reads back the same.
#include <string>

#include "fuzz_support.h"
#include "platform/line/line_setting.h"

namespace {

std::string Written(const LineSetting& s) {
  std::string text;
  switch (s.Kind) {
    case LineKind::Device:
      text = s.Path;
      break;
    case LineKind::Listen:
      text = "listen:" + AddressText(s.Host, s.Port);
      break;
    case LineKind::Connect:
      text = "connect:" + AddressText(s.Host, s.Port);
      break;
    case LineKind::Descriptor:
      text = "fd:" + std::to_string(s.Descriptor);
      break;
    case LineKind::StandardIo:
      text = "stdio";
      break;
  }
  const char* telnet[] = {"off", "on", "auto"};
  if (s.Telnet) text += std::string(",telnet=") + telnet[static_cast<int>(*s.Telnet)];
  if (s.Modem) text += *s.Modem ? ",modem=on" : ",modem=off";
  text += s.Pace ? ",pace=on" : ",pace=off";
  text += s.Charset == LineCharset::Utf8 ? ",charset=utf8" : ",charset=cp437";
  if (s.WaitSeconds != 0) text += ",wait=" + std::to_string(s.WaitSeconds);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ParsedLineSetting parsed = ParseLineSetting(text);
  if (!parsed.Setting) {
    FUZZ_CHECK(!parsed.Problem.empty());
    return 0;
  }
  const LineSetting& s = *parsed.Setting;
  switch (s.Kind) {
    case LineKind::Device:
      FUZZ_CHECK(s.Path.size() >= 2 && s.Path[0] == '/');
      FUZZ_CHECK(s.Path.find(',') == std::string::npos);
      break;
    case LineKind::Listen:
    case LineKind::Connect:
      FUZZ_CHECK(!s.Host.empty());
      if (s.Kind == LineKind::Connect) FUZZ_CHECK(s.Port >= 1);
      break;
    case LineKind::Descriptor:
      FUZZ_CHECK(s.Descriptor >= 0 && s.Descriptor <= (1 << 20));
      break;
    case LineKind::StandardIo:
      break;
  }
  // Only a listening line gives up waiting, after one second to a week.
  if (s.WaitSeconds != 0)
    FUZZ_CHECK(s.Kind == LineKind::Listen && s.WaitSeconds >= 1 && s.WaitSeconds <= 604800);

  ParsedLineSetting again = ParseLineSetting(Written(s));
  FUZZ_CHECK(again.Setting && *again.Setting == s);
  return 0;
}
