#include "platform/line/scripted_line.h"

#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"

ScriptedLine::ScriptedLine() {
  signals_.Carrier = true;
  signals_.ClearToSend = true;
  signals_.DataSetReady = true;
}

void ScriptedLine::QueueBytes(std::string_view bytes) {
  for (char c : bytes) queue_.push_back({0, static_cast<uint8_t>(c)});
}

void ScriptedLine::QueueFault(LineFault fault, uint8_t byte) {
  queue_.push_back({0, fault == LineFault::Break ? uint8_t{0} : byte, fault});
}

void ScriptedLine::QueueBytesAt(int64_t at_ms, std::string_view bytes) {
  for (char c : bytes) queue_.push_back({at_ms, static_cast<uint8_t>(c)});
  // An empty timer, so that an idle wait stops when the bytes fall due.
  AtVirtualTime(at_ms, [] {});
}

std::string ScriptedLine::TakeSent() {
  std::string s;
  s.swap(sent_);
  return s;
}

bool ScriptedLine::Receive(uint8_t& byte) {
  if (queue_.empty() || (honour_rts_ && !rts_)) return false;
  if (queue_.front().AtMs > ClockMonotonicMs()) return false;
  byte = queue_.front().Byte;
  last_fault_ = queue_.front().Fault;
  queue_.pop_front();
  return true;
}

void ScriptedLine::Send(uint8_t byte) {
  sent_ += static_cast<char>(byte);
  if (on_sent_) on_sent_(byte);
}

void ScriptedLine::SetOutputs(bool dtr, bool rts) {
  if (dtr == dtr_ && rts == rts_) return;
  dtr_ = dtr;
  rts_ = rts;
  changes_.push_back({ClockMonotonicMs(), dtr, rts});
}
