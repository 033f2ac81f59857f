// What a COM port's cable leads to: a byte stream each way and the modem
// lines. The board pumps a line at safe points; a line never sees a UART.
#pragma once

#include <cstdint>

// The far side's modem lines, as a PC's serial port sees them.
struct LineSignals {
  bool Carrier = false;       // DCD
  bool ClearToSend = false;   // CTS
  bool DataSetReady = false;  // DSR
  bool Ring = false;          // RI
};

// What the wire did to a character: bad parity, no stop bit, or a break
// (the line held low for a whole character or longer).
enum class LineFault : uint8_t { None, Parity, Framing, Break };

class Line {
 public:
  virtual ~Line() = default;
  // The next byte the far side has sent, if one is due now; the line keeps
  // it while the UART has no room, so nothing is lost on this side.
  virtual bool Receive(uint8_t& byte) = 0;
  // The fault of the byte Receive gave last. Only a line that can see the
  // wire (a host serial device, a test's script) ever has one.
  virtual LineFault LastFault() const { return LineFault::None; }
  virtual void Send(uint8_t byte) = 0;
  virtual LineSignals Signals() = 0;
  // DTR and RTS as the port drives them (true = asserted).
  virtual void SetOutputs(bool dtr, bool rts) = 0;
  // The divisor latch and line control register the UART holds, for a line
  // whose speed and framing are real (a serial device); others ignore it.
  virtual void SetLineFormat(uint16_t /*divisor*/, uint8_t /*line_control*/) {}

  // Send as a plain function, given the line as its argument, for a sender
  // that holds a function and its argument (a UART's transmit pin): a layer
  // of known type spares every byte a virtual call.
  using SendFunction = void (*)(void* line, uint8_t byte);
  virtual SendFunction Sender() const;
};

// Send of a line that is a `Layer`, as a plain function.
template <class Layer>
void SendThrough(void* line, uint8_t byte) {
  static_cast<Layer*>(static_cast<Line*>(line))->Send(byte);
}

inline Line::SendFunction Line::Sender() const { return &SendThrough<Line>; }

// A layer that changes only the bytes on their way (telnet, a character
// set): the modem lines, the outputs and the format are the line's below.
class PassThroughLine : public Line {
 public:
  explicit PassThroughLine(Line& below) : below_(below) {}
  LineSignals Signals() override { return below_.Signals(); }
  void SetOutputs(bool dtr, bool rts) override { below_.SetOutputs(dtr, rts); }
  void SetLineFormat(uint16_t divisor, uint8_t line_control) override {
    below_.SetLineFormat(divisor, line_control);
  }

 protected:
  Line& below_;
};
