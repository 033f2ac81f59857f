#include "platform/line/telnet_line.h"

#include <libtelnet.h>

#include "platform/line/descriptor_line.h"

namespace {
// What the door does: it echoes (the caller's keys are answers, never shown
// by the client), it never sends go-ahead, and it sends and takes 8-bit
// bytes (code page 437). Everything else is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// The door reads no subnegotiation; the longest a client means anything by
// (a terminal type, a window size) is far shorter.
constexpr std::size_t kMaxSubnegotiation = 1024;
}  // namespace

TelnetLine::TelnetLine(Line& below, TelnetMode mode)
    : PassThroughLine(below), transport_(dynamic_cast<DescriptorLine*>(&below)) {
  if (mode != TelnetMode::On) return;
  Start();
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
}

TelnetLine::~TelnetLine() {
  if (telnet_) telnet_free(telnet_);
}

void TelnetLine::Start() { telnet_ = telnet_init(kOptions, &TelnetLine::OnEvent, 0, this); }

void TelnetLine::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  TelnetLine& line = *static_cast<TelnetLine*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      for (std::size_t i = 0; i < event->data.size; ++i)
        line.Data(static_cast<uint8_t>(event->data.buffer[i]));
      break;
    case TELNET_EV_SEND:
      for (std::size_t i = 0; i < event->data.size; ++i)
        line.below_.Send(static_cast<uint8_t>(event->data.buffer[i]));
      break;
    case TELNET_EV_DO:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) line.binary_out_ = true;
      break;
    case TELNET_EV_DONT:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) line.binary_out_ = false;
      break;
    default:
      // Warnings and errors are a confused or hostile client: what it sent
      // is dropped and the parser goes on.
      break;
  }
}

// A client's Enter is CR LF or CR NUL (CR alone from some); the door wants
// one CR. The pair may be split across reads. A NUL otherwise means nothing.
void TelnetLine::Data(uint8_t byte) {
  bool after_cr = after_cr_in_;
  after_cr_in_ = byte == '\r';
  if (byte == 0 || (after_cr && byte == '\n')) return;
  data_.push_back(byte);
}

TelnetLine::In TelnetLine::AfterIac(uint8_t byte) {
  if (byte == TELNET_SB) return In::Option;
  if (byte >= TELNET_WILL && byte <= TELNET_DONT) return In::Negotiation;
  return In::Data;  // a command, or IAC IAC as a data byte
}

void TelnetLine::Feed(uint8_t byte) {
  if (!telnet_) {
    if (byte != TELNET_IAC) {
      data_.push_back(byte);
      return;
    }
    // The far side speaks telnet after all: from here on, so does the door.
    Start();
  }
  switch (in_) {
    case In::Data:
      if (byte == TELNET_IAC) in_ = In::Iac;
      break;
    case In::Iac:
      in_ = AfterIac(byte);
      break;
    case In::Negotiation:
      in_ = In::Data;
      break;
    case In::Option:
      in_ = In::Sub;
      sub_length_ = 0;
      break;
    case In::Sub:
      if (byte == TELNET_IAC) {
        // Held back while the body is too long: an IAC IAC then is dropped
        // whole, and any other pair goes to libtelnet whole.
        in_ = In::SubIac;
        if (sub_length_ >= kMaxSubnegotiation) return;
      } else if (sub_length_++ >= kMaxSubnegotiation) {
        return;
      }
      break;
    case In::SubIac: {
      bool held = sub_length_ >= kMaxSubnegotiation;
      if (byte == TELNET_IAC) {
        in_ = In::Sub;
        if (held) return;
        ++sub_length_;
        break;
      }
      if (held) Pass(TELNET_IAC);
      // libtelnet reads IAC and anything but SE or IAC inside a
      // subnegotiation as the end of it and a command.
      in_ = byte == TELNET_SE ? In::Data : AfterIac(byte);
      break;
    }
  }
  Pass(byte);
}

void TelnetLine::Pass(uint8_t byte) {
  char c = static_cast<char>(byte);
  telnet_recv(telnet_, &c, 1);
}

bool TelnetLine::Receive(uint8_t& byte) {
  uint8_t in;
  while (data_.empty() && below_.Receive(in)) Feed(in);
  if (data_.empty()) return false;
  byte = data_.front();
  data_.pop_front();
  return true;
}

void TelnetLine::SendBelow(uint8_t byte) {
  if (transport_)
    transport_->Send(byte);
  else
    below_.Send(byte);
}

void TelnetLine::SendWithCare(uint8_t byte) {
  static_assert(kIac == TELNET_IAC);
  if (!telnet_) {
    below_.Send(byte);
    return;
  }
  // Without binary, a CR that is not the start of CR LF goes as CR NUL. The
  // CR itself goes at once; the NUL only once the next byte shows it is due.
  if (!binary_out_ && after_cr_out_ && byte != '\n') below_.Send(0);
  after_cr_out_ = byte == '\r';
  // Only IAC is escaped on the way out (no compression is agreed): any other
  // byte is what libtelnet would send.
  if (byte != TELNET_IAC) {
    below_.Send(byte);
    return;
  }
  char c = static_cast<char>(byte);
  telnet_send(telnet_, &c, 1);
}
