// The Hayes modem as a layer of a line: the door's bytes pass through its
// escape detector on their way to the caller, its result codes come back to
// the door, and its hang-up (ATH, or DTR dropping) ends the connection below.
#pragma once

#include <functional>
#include <string>

#include "platform/line/hayes_modem.h"
#include "platform/line/line.h"

class TelnetLine;

class ModemLine final : public Line {
 public:
  // `hang_up` ends the connection the modem stands on.
  ModemLine(Line& below, std::function<void()> hang_up);

  bool Receive(uint8_t& byte) override;
  void Send(uint8_t byte) override;
  SendFunction Sender() const override { return &SendThrough<ModemLine>; }
  LineSignals Signals() override;
  void SetOutputs(bool dtr, bool rts) override;
  void SetLineFormat(uint16_t divisor, uint8_t line_control) override;

  HayesModem::State Mode() const { return modem_.Mode(); }

 private:
  // Lets the modem see the time; passes on what it releases, acts on its
  // decisions and asks to be woken for the next one.
  void Advance();
  void Pass(const std::string& bytes);
  // What Send does with a byte the modem has to decide on.
  [[gnu::noinline]] void SendDecided(uint8_t byte);
  void HangUpOnce();

  Line& below_;
  // The line below when it is telnet (as a stack builds it): called
  // straight, with no virtual call for every byte.
  TelnetLine* const telnet_below_;
  std::function<void()> hang_up_;
  HayesModem modem_;
  std::string replies_;
  bool dtr_ = false;
  bool hung_up_ = false;
  int64_t wake_asked_ = -1;
  // The clock as the last pump read it: a byte of plain data is timed by it.
  int64_t pumped_at_ms_ = 0;
};
