// The bottom of a host line: a byte stream on descriptors (a serial device,
// a TCP or local socket, a terminal, a pipe). Reads come from the same poll()
// that waits for keys and the clock (WatchDescriptor) and, while the door is
// busy, from a cheap read now and then; writes are gathered and go out in one
// system call when the door starts to wait, pauses, fills the buffer or ends.
// Nothing here blocks the door.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/line/line.h"

enum class DescriptorKind { TcpSocket, LocalSocket, Terminal, Other };

// What a descriptor is: a TCP socket, another socket, a terminal or anything
// else (a pipe, a file).
DescriptorKind KindOfDescriptor(int fd);
// `fd` is a socket of any kind (a TCP one or another).
bool DescriptorIsASocket(int fd);

// The termios speed and framing for a UART's divisor latch (divisor =
// 115200 / speed, the nearest termios speed taken) and line control register.
void UartFormatToTermios(uint16_t divisor, uint8_t line_control, termios& t);

enum class Ownership {
  Owned,      // opened by the door: closed at the end
  Inherited,  // given to it: left open, with its flags and modes as found
};

struct DescriptorLineOptions {
  // A serial device: the UART's speed and framing go to its termios, DTR
  // and RTS to its modem lines.
  bool Device = false;
  // A terminal is put in raw mode (and back on every way out).
  bool RawTerminal = true;
};

class DescriptorLine final : public Line {
 public:
  DescriptorLine(int read_fd, int write_fd, Ownership ownership, DescriptorLineOptions options);
  ~DescriptorLine() override;
  DescriptorLine(const DescriptorLine&) = delete;
  DescriptorLine& operator=(const DescriptorLine&) = delete;

  bool Receive(uint8_t& byte) override;
  // Nearly every byte only joins what is gathered.
  void Send(uint8_t byte) override {
    if (out_used_ < out_quick_) {
      out_[out_used_++] = static_cast<char>(byte);
      return;
    }
    SendSlowly(byte);
  }
  SendFunction Sender() const override { return &SendThrough<DescriptorLine>; }
  LineSignals Signals() override;
  void SetOutputs(bool dtr, bool rts) override;
  void SetLineFormat(uint16_t divisor, uint8_t line_control) override;

  DescriptorKind Kind() const { return kind_; }
  int ReadDescriptor() const { return read_fd_; }
  bool Connected() const { return connected_; }
  // Called once when the far end goes away (end of file, a reset, a hung-up
  // terminal); not when this end hangs up.
  void OnFarEndGone(void (*action)()) { on_far_end_gone_ = action; }
  // Bytes gathered and not yet taken by the kernel.
  std::size_t Pending() const { return out_used_; }
  // Writes what is gathered, as much as the far side takes now.
  void Flush();
  // Ends the connection: a socket is shut down (the far side sees the end),
  // a descriptor the door opened is closed. Carrier drops.
  void HangUp();
  // Until what was written has left for the far side, or `deadline_ms` (real
  // steady-clock milliseconds).
  void Drain(int64_t deadline_ms);
  // Terminal modes and descriptor flags as they were found; owned
  // descriptors closed. Once; the line is down afterwards.
  void Close();

  // The live lines, for the platform's hooks: flush before a wait, drain and
  // close at the end (about two seconds for all of them together).
  static void FlushAll();
  static void CloseAll();

 private:
  static void OnReadable(int fd);
  static void OnWritable(int fd);
  void ReadSome();
  void Disconnect();
  void FarEndGone();
  void UpdateWatch();
  void RefreshModemLines(bool force);
  void PutBack();
  // A byte that may grow the buffer, start a write or go nowhere.
  [[gnu::noinline]] void SendSlowly(uint8_t byte);
  void SetQuickRoom();

  int read_fd_, write_fd_;
  Ownership ownership_;
  DescriptorLineOptions options_;
  DescriptorKind kind_;
  bool socket_ = false;
  bool connected_ = true;
  bool closed_ = false;
  bool rts_ = false, dtr_ = false;
  bool outputs_known_ = false;
  bool watching_read_ = false, watching_write_ = false;
  std::string in_;
  std::size_t in_pos_ = 0;
  // Gathered for the far side: the first out_used_ bytes of out_. Below
  // out_quick_ a byte needs no growth, no write and no look at the line.
  std::vector<char> out_;
  std::size_t out_used_ = 0;
  std::size_t out_quick_ = 0;
  void (*on_far_end_gone_)() = nullptr;
  int64_t last_read_try_ms_ = 0;
  unsigned empty_receives_ = 0;
  int64_t last_write_ms_ = 0;

  // Terminal and flag state to put back.
  bool terminal_saved_ = false;
  termios saved_termios_{};
  int saved_flags_[2] = {-1, -1};  // read, write descriptor; -1: not changed

  // Modem lines of a serial device; a pseudo-terminal has none.
  bool modem_lines_ = false;
  int modem_bits_ = 0;
  int64_t modem_read_ms_ = -1;
  uint16_t divisor_ = 0;
  uint8_t line_control_ = 0;
};
