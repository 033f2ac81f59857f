#include "platform/line/hayes_modem.h"

#include <cctype>

namespace {
constexpr char kResultOk[] = "0\r";
}

void HayesModem::Release(std::string& to_caller) {
  to_caller.append(static_cast<std::size_t>(held_), static_cast<char>(EscapeCharacter));
  held_ = 0;
}

void HayesModem::FromDoor(uint8_t byte, int64_t now_ms, std::string& to_caller) {
  Tick(now_ms, to_caller);
  switch (state_) {
    case State::HungUp:
      return;
    case State::Command:
      if (byte == '\r') {
        Execute(now_ms);
      } else if (byte == 8) {
        if (!command_.empty()) command_.pop_back();
      } else if (byte >= 0x20 && byte < 0x7F && command_.size() < LongestCommand) {
        command_ += static_cast<char>(byte);
      }
      return;
    case State::Data:
      break;
  }
  int64_t silence = now_ms - last_from_door_ms_;
  last_from_door_ms_ = now_ms;
  if (byte == EscapeCharacter) {
    // The next of an escape comes within the guard time of the one before;
    // the first only after a guard time of silence.
    if (held_ > 0 && held_ < 3 && silence <= GuardMs) {
      ++held_;
      return;
    }
    Release(to_caller);
    if (silence >= GuardMs) {
      held_ = 1;
      return;
    }
  } else {
    Release(to_caller);
  }
  to_caller += static_cast<char>(byte);
}

void HayesModem::Tick(int64_t now_ms, std::string& to_caller) {
  if (state_ != State::Data || held_ == 0) return;
  int64_t silence = now_ms - last_from_door_ms_;
  if (held_ < 3 && silence > GuardMs) {
    Release(to_caller);
  } else if (held_ == 3 && silence >= TrailingSilenceMs) {
    held_ = 0;
    state_ = State::Command;
    command_.clear();
    replies_ += kResultOk;
  }
}

int64_t HayesModem::Deadline() const {
  if (state_ != State::Data || held_ == 0) return -1;
  return last_from_door_ms_ + (held_ < 3 ? GuardMs + 1 : TrailingSilenceMs);
}

void HayesModem::DtrDropped() {
  state_ = State::HungUp;
  held_ = 0;
}

std::string HayesModem::TakeReplies() {
  std::string r;
  r.swap(replies_);
  return r;
}

void HayesModem::Execute(int64_t now_ms) {
  std::string line;
  for (char c : command_)
    if (c != ' ') line += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  command_.clear();
  // An empty line is nothing to answer; any other line without AT is a
  // command the modem does not know.
  std::size_t at = line.find("AT");
  if (at == std::string::npos) {
    if (!line.empty()) replies_ += kResultOk;
    return;
  }
  std::string command = line.substr(at + 2);
  if (command == "H" || command == "H0") {
    replies_ += kResultOk;
    state_ = State::HungUp;
  } else if (command == "O" || command == "O0") {
    // Back on line; the silence before the next escape counts from here.
    state_ = State::Data;
    last_from_door_ms_ = now_ms;
  } else {
    replies_ += kResultOk;
  }
}
