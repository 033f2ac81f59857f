#include "platform/line/modem_line.h"

#include "platform/line/telnet_line.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"

ModemLine::ModemLine(Line& below, std::function<void()> hang_up)
    : below_(below),
      telnet_below_(dynamic_cast<TelnetLine*>(&below)),
      hang_up_(std::move(hang_up)),
      modem_(ClockMonotonicMs()),
      pumped_at_ms_(ClockMonotonicMs()) {}

void ModemLine::Pass(const std::string& bytes) {
  for (char c : bytes) below_.Send(static_cast<uint8_t>(c));
}

void ModemLine::HangUpOnce() {
  if (hung_up_) return;
  hung_up_ = true;
  hang_up_();
}

void ModemLine::Advance() {
  // Only a held escape waits for time; the clock is read for nothing else.
  if (modem_.Deadline() >= 0) {
    std::string to_caller;
    modem_.Tick(ClockMonotonicMs(), to_caller);
    Pass(to_caller);
  }
  if (modem_.HasReplies()) replies_ += modem_.TakeReplies();
  if (modem_.Mode() == HayesModem::State::HungUp) HangUpOnce();
  int64_t deadline = modem_.Deadline();
  if (deadline >= 0 && deadline != wake_asked_) {
    wake_asked_ = deadline;
    WakeAt(deadline);
  }
}

bool ModemLine::Receive(uint8_t& byte) {
  Advance();
  if (!replies_.empty()) {
    byte = static_cast<uint8_t>(replies_.front());
    replies_.erase(replies_.begin());
    return true;
  }
  // In command mode the caller's bytes wait below, as in a modem's buffer.
  if (modem_.Mode() != HayesModem::State::Data) return false;
  return below_.Receive(byte);
}

void ModemLine::Send(uint8_t byte) {
  // Plain data with nothing held: nothing for the modem to decide, and
  // nothing for Advance to do.
  if (modem_.PassesStraight(byte)) {
    modem_.NoteStraight(pumped_at_ms_);
    if (telnet_below_)
      telnet_below_->Send(byte);
    else
      below_.Send(byte);
    return;
  }
  SendDecided(byte);
}

void ModemLine::SendDecided(uint8_t byte) {
  // Only an escape needs the time of the byte before it to the millisecond
  // (a guard time is a second); plain data is timed by the last pump, a few
  // safe points ago, which spares a clock reading for every byte sent.
  bool timed = byte == HayesModem::EscapeCharacter || modem_.Mode() != HayesModem::State::Data ||
               modem_.Deadline() >= 0;
  std::string to_caller;
  modem_.FromDoor(byte, timed ? ClockMonotonicMs() : pumped_at_ms_, to_caller);
  Pass(to_caller);
  Advance();
}

LineSignals ModemLine::Signals() {
  pumped_at_ms_ = ClockMonotonicMs();
  Advance();
  LineSignals s = below_.Signals();
  if (hung_up_) s.Carrier = false;
  return s;
}

void ModemLine::SetOutputs(bool dtr, bool rts) {
  if (dtr_ && !dtr) {
    modem_.DtrDropped();
    Advance();
  }
  dtr_ = dtr;
  below_.SetOutputs(dtr, rts);
}

void ModemLine::SetLineFormat(uint16_t divisor, uint8_t line_control) {
  below_.SetLineFormat(divisor, line_control);
}
