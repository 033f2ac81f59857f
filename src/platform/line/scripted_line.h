// A line for tests: the caller's bytes come from a script (at once or from a
// virtual time on), what the port sends is recorded, and the modem lines are
// set by the test.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line/line.h"

class ScriptedLine : public Line {
 public:
  // A connected caller: carrier, CTS and DSR present, no ring.
  ScriptedLine();

  // Bytes the caller sends, due now.
  void QueueBytes(std::string_view bytes);
  // Bytes due once the virtual clock reaches `at_ms` (ClockMonotonicMs); an
  // idle door wakes for them.
  void QueueBytesAt(int64_t at_ms, std::string_view bytes);
  // A byte the wire spoils on its way, due now: with bad parity or without
  // its stop bit; a break arrives as a 0 whatever `byte` says.
  void QueueFault(LineFault fault, uint8_t byte = 0);
  // Bytes queued and not yet taken by the port.
  std::size_t Waiting() const { return queue_.size(); }

  // Everything the port has sent, in order.
  const std::string& Sent() const { return sent_; }
  std::string TakeSent();
  // Called with each byte as the port sends it, so a script can answer.
  void OnSent(std::function<void(uint8_t)> reaction) { on_sent_ = std::move(reaction); }

  void SetCarrier(bool on) { signals_.Carrier = on; }
  void SetClearToSend(bool on) { signals_.ClearToSend = on; }
  void SetDataSetReady(bool on) { signals_.DataSetReady = on; }
  void SetRing(bool on) { signals_.Ring = on; }
  // The caller's modem holds its bytes while RTS is low, as hardware flow
  // control asks; off by default, so a script can overrun the port.
  void HonourRts(bool on) { honour_rts_ = on; }

  bool Dtr() const { return dtr_; }
  bool Rts() const { return rts_; }
  struct OutputChange {
    int64_t AtMs;
    bool Dtr, Rts;
  };
  // Every change of DTR or RTS with its virtual time.
  const std::vector<OutputChange>& OutputChanges() const { return changes_; }

  bool Receive(uint8_t& byte) override;
  LineFault LastFault() const override { return last_fault_; }
  void Send(uint8_t byte) override;
  LineSignals Signals() override { return signals_; }
  void SetOutputs(bool dtr, bool rts) override;

 private:
  struct Timed {
    int64_t AtMs;
    uint8_t Byte;
    LineFault Fault = LineFault::None;
  };
  std::deque<Timed> queue_;
  LineFault last_fault_ = LineFault::None;
  std::string sent_;
  std::function<void(uint8_t)> on_sent_;
  LineSignals signals_;
  bool honour_rts_ = false;
  bool dtr_ = false, rts_ = false;
  std::vector<OutputChange> changes_;
};
