#include "platform/line/line_setting.h"

#include <cctype>
#include <vector>

namespace {
constexpr int kMostWaitSeconds = 7 * 24 * 3600;
constexpr long kMostDescriptor = 1 << 20;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Decimal digits only, at most `most`.
bool ReadNumber(std::string_view text, long most, long& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= most;
}

// [HOST:]PORT or, with `host_required`, HOST:PORT; IPv6 hosts in brackets.
bool ReadAddress(std::string_view text, bool host_required, LineSetting& s, std::string& problem) {
  std::string_view host, port;
  if (!text.empty() && text.front() == '[') {
    std::size_t close = text.find(']');
    // A bracket inside the brackets could not be written back as it was read.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':' ||
        text.substr(1, close - 1).find('[') != std::string_view::npos) {
      problem = "an IPv6 address is written [ADDRESS]:PORT";
      return false;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
      port = text;
    } else {
      host = text.substr(0, colon);
      port = text.substr(colon + 1);
      if (host.find(':') != std::string_view::npos) {
        problem = "an IPv6 address is written [ADDRESS]:PORT";
        return false;
      }
    }
  }
  if (host.empty() && (host_required || text.find(':') != std::string_view::npos)) {
    problem = host_required ? "the address is HOST:PORT" : "the host before the port is empty";
    return false;
  }
  long number = 0;
  long least = host_required ? 1 : 0;
  if (!ReadNumber(port, 65535, number) || number < least) {
    problem = "the port must be a number from " + std::to_string(least) + " to 65535";
    return false;
  }
  s.Host = host.empty() ? "127.0.0.1" : std::string(host);
  s.Port = static_cast<uint16_t>(number);
  return true;
}

bool ReadKind(std::string_view kind, LineSetting& s, std::string& problem) {
  std::string lower = Lower(kind);
  if (!kind.empty() && kind.front() == '/') {
    if (kind.size() < 2) {
      problem = "the device path is empty";
      return false;
    }
    s.Kind = LineKind::Device;
    s.Path = std::string(kind);
    return true;
  }
  if (lower.starts_with("listen:")) {
    s.Kind = LineKind::Listen;
    return ReadAddress(kind.substr(7), false, s, problem);
  }
  if (lower.starts_with("connect:")) {
    s.Kind = LineKind::Connect;
    return ReadAddress(kind.substr(8), true, s, problem);
  }
  if (lower.starts_with("fd:")) {
    long fd = 0;
    if (!ReadNumber(kind.substr(3), kMostDescriptor, fd)) {
      problem = "fd: takes a descriptor number";
      return false;
    }
    s.Kind = LineKind::Descriptor;
    s.Descriptor = static_cast<int>(fd);
    return true;
  }
  if (lower == "stdio") {
    s.Kind = LineKind::StandardIo;
    return true;
  }
  problem = kind.empty() ? std::string("no line is named")
                         : "unknown kind \"" + std::string(kind) +
                               "\" (use /dev/..., listen:, connect:, fd: or stdio)";
  return false;
}

bool ReadOption(std::string_view option, LineSetting& s, std::string& problem) {
  std::size_t equals = option.find('=');
  if (option.empty()) {
    problem = "an option is empty";
    return false;
  }
  std::string name = Lower(option.substr(0, equals));
  std::string value = equals == std::string_view::npos ? "" : Lower(option.substr(equals + 1));
  auto bad_value = [&](const char* choices) {
    problem = "option " + name + " takes " + choices;
    return false;
  };
  if (name == "telnet") {
    if (value == "on")
      s.Telnet = TelnetMode::On;
    else if (value == "off")
      s.Telnet = TelnetMode::Off;
    else if (value == "auto")
      s.Telnet = TelnetMode::Auto;
    else
      return bad_value("on, off or auto");
    return true;
  }
  if (name == "modem") {
    if (value == "on")
      s.Modem = true;
    else if (value == "off")
      s.Modem = false;
    else
      return bad_value("on or off");
    return true;
  }
  if (name == "pace") {
    if (value == "on")
      s.Pace = true;
    else if (value == "off")
      s.Pace = false;
    else
      return bad_value("on or off");
    return true;
  }
  if (name == "charset") {
    if (value == "cp437")
      s.Charset = LineCharset::Cp437;
    else if (value == "utf8" || value == "utf-8")
      s.Charset = LineCharset::Utf8;
    else
      return bad_value("cp437 or utf8");
    return true;
  }
  if (name == "wait") {
    long seconds = 0;
    if (!ReadNumber(value, kMostWaitSeconds, seconds) || seconds < 1)
      return bad_value("a number of seconds from 1 to 604800");
    if (s.Kind != LineKind::Listen) {
      problem = "option wait is for listen only";
      return false;
    }
    s.WaitSeconds = static_cast<int>(seconds);
    return true;
  }
  problem = "unknown option \"" + std::string(option.substr(0, equals)) +
            "\" (use telnet=, modem=, pace=, charset= or wait=)";
  return false;
}
}  // namespace

ParsedLineSetting ParseLineSetting(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    parts.push_back(
        text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  LineSetting s;
  ParsedLineSetting result;
  if (!ReadKind(parts[0], s, result.Problem)) return result;
  for (std::size_t i = 1; i < parts.size(); ++i)
    if (!ReadOption(parts[i], s, result.Problem)) return result;
  result.Setting = s;
  return result;
}

std::string AddressText(const std::string& host, uint16_t port) {
  bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}
