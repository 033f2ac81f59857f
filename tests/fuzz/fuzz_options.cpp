// The Linux-style options taken out of the command line (arguments split at
// line feeds and zero bytes). What a split takes, it takes in its ranges;
// the DOS parameters are arguments of the input, in their order; and
// the options it found, written back as "--name value" or as "--name=value"
// before "--" and the DOS parameters, split to the same again.
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "fuzz_support.h"

namespace {

enum class Form { Apart, Joined };

// The command line that says what `o` says, each option in `form`.
std::vector<std::string> Written(const DoorOptions& o, Form form) {
  std::vector<std::string> out;
  auto option = [&](const char* name, const std::string& value) {
    if (form == Form::Joined) {
      out.push_back(std::string(name) + "=" + value);
    } else {
      out.push_back(name);
      out.push_back(value);
    }
  };
  const char* telnet[] = {"off", "on", "auto"};
  if (o.DropFile) option("--dropfile", *o.DropFile);
  if (o.Node) option("--node", std::to_string(o.Node));
  if (o.Socket) option("--socket", std::to_string(*o.Socket));
  if (o.Telnet) option("--telnet", telnet[static_cast<int>(*o.Telnet)]);
  if (o.Connect) option("--connect", *o.Connect);
  if (o.DataFolder) option("--data", *o.DataFolder);
  if (o.ConfigFile) option("--config", *o.ConfigFile);
  if (o.Guest) out.push_back("--guest");
  if (o.Information == InformationAsked::Help) out.push_back("--help");
  if (o.Information == InformationAsked::Version) out.push_back("--version");
  if (o.ShowConfig) out.push_back("--show-config");
  if (o.Check) out.push_back("--check");
  out.push_back("--");
  out.insert(out.end(), o.DosParameters.begin(), o.DosParameters.end());
  return out;
}

bool Same(const DoorOptions& a, const DoorOptions& b) {
  return a.DropFile == b.DropFile && a.Node == b.Node && a.Socket == b.Socket &&
         a.Telnet == b.Telnet && a.Connect == b.Connect && a.DataFolder == b.DataFolder &&
         a.Guest == b.Guest && a.Information == b.Information && a.ConfigFile == b.ConfigFile &&
         a.ShowConfig == b.ShowConfig && a.Check == b.Check && a.DosParameters == b.DosParameters;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments;
  for (std::string_view argument : fuzz::ArgumentsOf(data, size, 64))
    arguments.emplace_back(argument);
  SplitCommandLine split = SplitOptions(arguments);
  if (!split.Problem.empty()) return 0;
  const DoorOptions& o = split.Options;

  FUZZ_CHECK(o.Node >= 0 && o.Node <= 9999);
  if (o.Socket) FUZZ_CHECK(*o.Socket >= 0 && *o.Socket <= (1 << 20));
  if (o.DropFile) FUZZ_CHECK(!o.DropFile->empty() && o.DropFile->size() <= 255);
  if (o.DataFolder) FUZZ_CHECK(!o.DataFolder->empty() && o.DataFolder->size() <= 200);
  if (o.ConfigFile) FUZZ_CHECK(!o.ConfigFile->empty());
  if (o.Connect) {
    FUZZ_CHECK(o.Connect->find(',') == std::string::npos);
    std::optional<LineSetting> line = ParseLineSetting("connect:" + *o.Connect).Setting;
    FUZZ_CHECK(line && line->Kind == LineKind::Connect && line->Port >= 1);
  }
  FUZZ_CHECK(!(o.Socket && o.Connect));
  FUZZ_CHECK(!(o.Guest && o.DropFile));

  std::size_t next = 0;
  for (const std::string& parameter : o.DosParameters) {
    while (next < arguments.size() && arguments[next] != parameter) ++next;
    FUZZ_CHECK(next < arguments.size());
    ++next;
  }

  for (Form form : {Form::Apart, Form::Joined}) {
    SplitCommandLine again = SplitOptions(Written(o, form));
    FUZZ_CHECK(again.Problem.empty());
    FUZZ_CHECK(Same(again.Options, o));
  }
  return 0;
}
