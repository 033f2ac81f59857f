#include "platform/config/config.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "platform/config/settings.h"
#include "platform/line/line_setting.h"

namespace {
PlatformConfig g_config;

bool ParseDosVersion(std::string_view s, uint8_t& major, uint8_t& minor) {
  std::size_t dot = s.find('.');
  std::string ma_text(s.substr(0, dot));
  std::string mi_text(dot == std::string_view::npos ? "0" : s.substr(dot + 1));
  char* end1 = nullptr;
  char* end2 = nullptr;
  long ma = std::strtol(ma_text.c_str(), &end1, 10);
  long mi = std::strtol(mi_text.c_str(), &end2, 10);
  if (ma_text.empty() || *end1 != 0 || mi_text.empty() || *end2 != 0 || ma < 1 || ma > 255 ||
      mi < 0 || mi > 99)
    return false;
  major = static_cast<uint8_t>(ma);
  minor = static_cast<uint8_t>(mi);
  return true;
}

constexpr SettingChoice<ScreenSetting> kScreenChoices[] = {{"auto", ScreenSetting::Auto},
                                                           {"terminal", ScreenSetting::Terminal},
                                                           {"plain", ScreenSetting::Plain},
                                                           {"none", ScreenSetting::None}};

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

PlatformConfig& Config() { return g_config; }

std::optional<std::string> EnvironmentSetting(const std::string& name) {
  if (const char* v = std::getenv(name.c_str())) return std::string(v);
  return std::nullopt;
}

void ResetConfig() { g_config = PlatformConfig{}; }

void RegisterPlatformSettings() {
  for (int d = 0; d < 26; ++d) {
    std::string name = std::string("ZORBELIX_DRIVE_") + static_cast<char>('A' + d);
    RegisterSetting(
        SettingRow(name, "",
                   "the host folder that a DOS drive letter stands for, for paths such as "
                   "`C:\\QX\\DISPLAY\\DORBUL1`, an existing folder; an unmapped drive gives "
                   "\"path not found\"",
                   [d](const std::string& v) -> std::string {
                     if (v.empty()) return "an empty folder name";
                     if (!IsFolder(v)) return "no such folder";
                     g_config.DriveFolders[d] = v;
                     return {};
                   })
            .Strict()
            .InGroup("ZORBELIX_DRIVE_A .. ZORBELIX_DRIVE_Z", "[drives] A .. Z")
            .HideWhenUnset());
  }
  RegisterSetting(SettingRow("ZORBELIX_DOS_VERSION", "5.0",
                             "the DOS version the door is told, `major.minor`; below 3.0 the "
                             "door opens files without sharing modes",
                             [](const std::string& v) -> std::string {
                               if (!ParseDosVersion(v, g_config.DosMajor, g_config.DosMinor))
                                 return "not major.minor from 1.0 to 255.99";
                               return {};
                             }));
  RegisterSetting(SettingRow(
      "ZORBELIX_SCREEN", "auto",
      "`auto`: the screen in the terminal when standard input and output are terminals and "
      "`TERM` can drive one, otherwise plain lines (one line on standard error says why); "
      "`terminal`: the screen or, where that cannot be, nothing; `plain`: the door's text as "
      "plain lines on standard output, keys from standard input; `none`: nothing drawn and no "
      "keys read. A caller on standard input or output, a port or a caller handed over on "
      "`stdio`, always means `none`, and so does `auto` when standard output is `/dev/null` or "
      "closed (a BBS that hands the caller over on a socket) or, in a caller's visit, not a "
      "terminal (no copy of a caller's game goes into a file or a pipe). One node at a time "
      "draws on a terminal: a terminal another node shows its screen on means `none`, said "
      "in the log",
      ApplyChoice(kScreenChoices, "not auto, terminal, plain or none", g_config.Screen)));
  RegisterSetting(SettingRow("ZORBELIX_LOCK_SECONDS", "30",
                             "how long a node waits for another node's top-ten update before it "
                             "gives up on its own entry and says so in the log, 0 to 3600 seconds",
                             [](const std::string& v) -> std::string {
                               char* end = nullptr;
                               long seconds = std::strtol(v.c_str(), &end, 10);
                               if (v.empty() || *end != 0 || seconds < 0 || seconds > 3600)
                                 return "not a number of seconds from 0 to 3600";
                               g_config.LockSeconds = static_cast<uint16_t>(seconds);
                               return {};
                             }));
  RegisterSetting(SettingRow(
      "ZORBELIX_RUN_FOLDER", "",
      "`FOLDER[,group=GROUP]`: where each running door offers its node's screen to "
      "`zorbelix --nodes` and `zorbelix --watch N` (a socket per node, mode 0600, 0660 with a "
      "group whose members may watch too). Without it `/run/quibblemore`, where the package "
      "makes it, else `$XDG_RUNTIME_DIR/quibblemore`; when neither can be used the door plays "
      "on unwatched and says so in the log",
      [](const std::string& v) -> std::string {
        std::size_t comma = v.find(',');
        std::string folder = v.substr(0, comma);
        std::string group;
        if (comma != std::string::npos) {
          std::string option = v.substr(comma + 1);
          if (!option.starts_with("group=") || option.size() == 6 ||
              option.find(',') != std::string::npos)
            return "the one option is group=GROUP";
          group = option.substr(6);
        }
        if (folder.empty() || folder[0] != '/' || folder.size() > 90)
          return "use an absolute folder of at most 90 characters";
        g_config.RunFolder = folder;
        g_config.RunGroup = group;
        return {};
      }));
  for (int p = 0; p < 4; ++p) {
    std::string name = "ZORBELIX_COM" + std::to_string(p + 1);
    RegisterSetting(
        SettingRow(name, "",
                   "what the COM port leads to, `KIND[,OPTION...]`: `/dev/ttyS0` (a serial "
                   "device), `listen:[HOST:]PORT` (wait for a telnet caller), "
                   "`connect:HOST:PORT`, `fd:N` (a descriptor a BBS hands over), `stdio`; "
                   "options `telnet=on\\|off\\|auto`, `modem=on\\|off`, `pace=on\\|off`, "
                   "`charset=cp437\\|utf8`, `wait=SECONDS` (`docs/serial.md`). Without one a "
                   "remote visit ends with 1, unless standard input is a socket (inetd)",
                   [p](const std::string& v) -> std::string {
                     ParsedLineSetting parsed = ParseLineSetting(v);
                     if (!parsed.Setting) return parsed.Problem;
                     g_config.ComPorts[p].Line = v;
                     return {};
                   })
            .Strict()
            .InGroup("ZORBELIX_COM1 .. ZORBELIX_COM4", "[com1] line .. [com4] line"));
    RegisterSetting(
        SettingRow(name + "_UART", "16550A",
                   "the UART type of the port: `8250`, `16450`, `16550`, `16550A`",
                   [p](const std::string& v) -> std::string {
                     if (!ParseUartKind(v, g_config.ComPorts[p].Uart))
                       return "not 8250, 16450, 16550 or 16550A";
                     return {};
                   })
            .InGroup("ZORBELIX_COM1_UART .. ZORBELIX_COM4_UART", "[com1] uart .. [com4] uart"));
  }
}
