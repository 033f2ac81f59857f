// A COM port's line as its setting builds it, from the transport up:
//   modem    (socket and standard I/O lines unless modem=off)
//   charset  (utf8 only; code page 437 passes as it is)
//   telnet   (when on, or auto)
//   transport (a descriptor: device, socket, inherited descriptor, stdio)
#pragma once

#include <memory>
#include <string>

#include "platform/line/descriptor_line.h"
#include "platform/line/line.h"
#include "platform/line/line_setting.h"

class ModemLine;
class TelnetLine;
class Utf8Line;

class LineStack {
 public:
  // Builds the layers on descriptors that are open already.
  LineStack(const LineSetting& setting, int read_fd, int write_fd, Ownership ownership);
  ~LineStack();
  LineStack(const LineStack&) = delete;
  LineStack& operator=(const LineStack&) = delete;

  // What the UART talks to.
  Line& Top() { return *top_; }
  DescriptorLine& Transport() { return *transport_; }
  TelnetLine* Telnet() { return telnet_.get(); }
  ModemLine* Modem() { return modem_.get(); }

 private:
  // Declared bottom first, so that the upper layers go first.
  std::unique_ptr<DescriptorLine> transport_;
  std::unique_ptr<TelnetLine> telnet_;
  std::unique_ptr<Utf8Line> charset_;
  std::unique_ptr<ModemLine> modem_;
  Line* top_ = nullptr;
};

// Telnet when the setting does not say: a fresh telnet client for listen and
// for standard I/O on a TCP socket (inetd); a BBS's hand-over, which may or
// may not speak telnet, for connect and a TCP descriptor; nothing for
// devices, terminals, pipes and local sockets.
TelnetMode DefaultTelnet(LineKind kind, DescriptorKind far_end);

struct LineOpening {
  std::unique_ptr<LineStack> Stack;
  std::string Problem;  // why it could not be opened, when Stack is empty
};

// Opens what a device, connect, fd or stdio setting names.
LineOpening OpenLine(const LineSetting& setting);

// Whether OpenLine could open a device at `path`, asked of the entry and of
// this user's access rights without opening it: an open raises DTR, which a
// modem may take for the door answering. A character device that is no
// terminal (/dev/null) passes here and is refused by the open.
enum class DeviceAccess { Usable, Missing, NotADevice, Refused };
DeviceAccess DeviceLineAccess(const std::string& path);

// The socket of a listen setting, waiting for its one caller.
class Listener {
 public:
  static std::unique_ptr<Listener> Open(const LineSetting& setting, std::string& problem);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int Fd() const { return fd_; }
  // HOST:PORT as bound; the port the system chose when the setting said 0.
  const std::string& Address() const { return address_; }
  // The caller's socket, or -1 while nobody has come.
  int Accept();

 private:
  Listener(int fd, std::string address) : fd_(fd), address_(std::move(address)) {}
  int fd_;
  std::string address_;
};
