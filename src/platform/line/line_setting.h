// What one COM port leads to, as ZORBELIX_COMn gives it:
// KIND[,OPTION...] with KIND one of /dev/... (any absolute path),
// listen:[HOST:]PORT, connect:HOST:PORT, fd:N or stdio, and OPTIONs
// telnet=on|off|auto, modem=on|off, pace=on|off, charset=cp437|utf8,
// wait=SECONDS.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class LineKind { Device, Listen, Connect, Descriptor, StandardIo };
enum class TelnetMode { Off, On, Auto };
enum class LineCharset { Cp437, Utf8 };

struct LineSetting {
  LineKind Kind = LineKind::StandardIo;
  std::string Path;     // Device
  std::string Host;     // Listen, Connect (IPv6 without brackets)
  uint16_t Port = 0;    // Listen (0: any free port, reported), Connect
  int Descriptor = -1;  // Descriptor
  // Not given: what the far end is decides (see DefaultTelnet and the docs).
  std::optional<TelnetMode> Telnet;
  std::optional<bool> Modem;  // not given: on, except for a device
  // The emulated speed paces the caller's bytes both ways; off unless asked,
  // since a host serial device keeps its own time and a socket caller wants
  // output at once.
  bool Pace = false;
  LineCharset Charset = LineCharset::Cp437;
  int WaitSeconds = 0;  // Listen: give up after this long; 0 waits for ever
  bool operator==(const LineSetting&) const = default;
};

struct ParsedLineSetting {
  std::optional<LineSetting> Setting;
  std::string Problem;  // what is wrong, when Setting is empty
};

// Reads a setting; nothing is opened or looked up here.
ParsedLineSetting ParseLineSetting(std::string_view text);

// HOST:PORT as a person writes it (IPv6 in brackets).
std::string AddressText(const std::string& host, uint16_t port);
