// Telnet on a line (libtelnet): options negotiated and answered, IAC doubled
// on the way out and never handed to the door as keys, CR LF and CR NUL from
// the client taken as one CR, NULs dropped. With TelnetMode::Auto the line
// stays a plain byte stream until the far side sends an IAC.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/line/line.h"
#include "platform/line/line_setting.h"

class DescriptorLine;
struct telnet_t;
union telnet_event_t;

class TelnetLine final : public PassThroughLine {
 public:
  // With TelnetMode::On the door's offers (WILL ECHO, WILL SUPPRESS-GO-AHEAD,
  // WILL BINARY) go out at once.
  TelnetLine(Line& below, TelnetMode mode);
  ~TelnetLine() override;
  TelnetLine(const TelnetLine&) = delete;
  TelnetLine& operator=(const TelnetLine&) = delete;

  bool Receive(uint8_t& byte) override;
  // Nearly every byte is neither CR, nor the one after a CR, nor IAC: it
  // goes as it is, whether the line speaks telnet or not.
  void Send(uint8_t byte) override {
    if (!after_cr_out_ && byte != '\r' && byte != kIac) {
      SendBelow(byte);
      return;
    }
    SendWithCare(byte);
  }
  SendFunction Sender() const override { return &SendThrough<TelnetLine>; }

  // The line speaks telnet (always with On; with Auto once an IAC came).
  bool Active() const { return telnet_ != nullptr; }
  // The client agreed that the door sends binary (its DO BINARY).
  bool BinaryOut() const { return binary_out_; }

 private:
  static constexpr uint8_t kIac = 255;
  [[gnu::noinline]] void SendWithCare(uint8_t byte);
  void SendBelow(uint8_t byte);
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Start();
  void Feed(uint8_t byte);
  void Pass(uint8_t byte);
  void Data(uint8_t byte);

  // Where the client's stream stands, kept beside libtelnet's own so that a
  // subnegotiation past kMaxSubnegotiation is cut here: libtelnet would give
  // the rest of an overlong one to the door as keys.
  enum class In { Data, Iac, Negotiation, Option, Sub, SubIac };
  static In AfterIac(uint8_t byte);

  // The line below when it is a descriptor's (as a stack builds it): called
  // straight, with no virtual call for every byte.
  DescriptorLine* const transport_;
  telnet_t* telnet_ = nullptr;
  std::deque<uint8_t> data_;
  bool after_cr_in_ = false;   // the client's last data byte was CR
  bool after_cr_out_ = false;  // the door's last byte was CR
  bool binary_out_ = false;
  In in_ = In::Data;
  std::size_t sub_length_ = 0;  // body bytes of the subnegotiation so far
};
