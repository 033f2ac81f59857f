// The modem at the far end of a socket or standard I/O line, as much of a
// Hayes modem as the door uses: in data mode bytes pass; the escape (a
// guard time of silence, three escape characters, a shorter silence) goes to
// command mode, where AT commands are answered with numeric result codes.
// A pure state machine: time comes in as an argument, nothing is sent
// anywhere but into the strings given.
#pragma once

#include <cstdint>
#include <string>

class HayesModem {
 public:
  // S2: the door's hang-up sends Ctrl-A, not a plus sign.
  static constexpr uint8_t EscapeCharacter = 0x01;
  // S12: silence before the escape, and the most time between its characters.
  static constexpr int64_t GuardMs = 1000;
  // Silence after the third escape character. Shorter than the guard: the
  // door sends its command a little over a second after the escape.
  static constexpr int64_t TrailingSilenceMs = 500;
  static constexpr std::size_t LongestCommand = 64;

  enum class State { Data, Command, HungUp };

  // The connection is up from `now_ms`; the first guard time counts from it.
  explicit HayesModem(int64_t now_ms) : last_from_door_ms_(now_ms) {}

  // A byte from the door; what goes on to the caller now is appended to
  // `to_caller`. Escape characters that may start an escape are held back
  // until it is decided.
  void FromDoor(uint8_t byte, int64_t now_ms, std::string& to_caller);
  // Time has passed: a held escape that fell through goes on to the caller,
  // one that is complete switches to command mode.
  void Tick(int64_t now_ms, std::string& to_caller);
  // DTR dropped: hang up, whatever the mode.
  void DtrDropped();

  State Mode() const { return state_; }
  // In data mode with no escape held, a byte that is no escape character
  // goes straight on to the caller: FromDoor would only note its time.
  bool PassesStraight(uint8_t byte) const {
    return state_ == State::Data && held_ == 0 && byte != EscapeCharacter;
  }
  void NoteStraight(int64_t now_ms) { last_from_door_ms_ = now_ms; }
  // When Tick has something to decide; -1 when nothing is held.
  int64_t Deadline() const;
  // Result codes for the door ("0" CR), oldest first; taken once.
  std::string TakeReplies();
  bool HasReplies() const { return !replies_.empty(); }

 private:
  void Execute(int64_t now_ms);
  void Release(std::string& to_caller);

  State state_ = State::Data;
  int64_t last_from_door_ms_;
  int held_ = 0;  // escape characters held back, 0-3
  std::string command_;
  std::string replies_;
};
