// The telnet layer of a line, both ways: what a client sends arrives in
// chunks as the socket gives them and the door takes its keys a few at a
// time, while the door sends its own bytes. The keys must be exactly the
// client's data as a telnet decoder of our own reads it, with Enter as one
// CR; what reaches the client must decode to exactly the door's bytes, 0xFF
// doubled, a bare CR followed by NUL while the client has not agreed to
// binary, and no negotiation the door does not mean.
//
// The first byte chooses the mode (on, or auto: plain until the client's
// first IAC); then each step is a byte saying what happens and a count:
//   0 n bytes  the client sends n bytes
//   1 n        the door reads up to n keys
//   2 n bytes  the door sends n bytes
#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "platform/line/scripted_line.h"
#include "platform/line/telnet_line.h"

namespace {

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t BINARY = 0, ECHO = 1, SGA = 3, ENVIRON = 36, NEW_ENVIRON = 39, COMPRESS2 = 86;
// libtelnet keeps at most this much of a subnegotiation; the byte that
// would overflow it is dropped and what follows is data again.
constexpr std::size_t kLongestSubnegotiation = 16384;

// The client's side as a telnet server sees it: the data bytes, with the
// commands and subnegotiations taken out.
class ClientStream {
 public:
  void Feed(uint8_t b) {
    switch (state_) {
      case State::Data:
        if (b == IAC)
          state_ = State::Iac;
        else
          data_ += static_cast<char>(b);
        return;
      case State::Iac:
        Command(b);
        return;
      case State::Option:
        state_ = State::Data;
        return;
      case State::Sb:
        option_ = b;
        sb_length_ = 0;
        state_ = State::SbData;
        return;
      case State::SbData:
        if (b == IAC)
          state_ = State::SbIac;
        else
          Buffer();
        return;
      case State::SbIac:
        if (b == IAC) {
          state_ = State::SbData;
          Buffer();
        } else if (b == SE) {
          if (option_ == COMPRESS2) unsure_ = true;
          state_ = State::Data;
        } else {
          // Anything else ends it too and is taken as a command, except
          // where libtelnet's own reading of the options it parses (the
          // environment ones) decides otherwise, which differs between its
          // releases.
          if (option_ == COMPRESS2 || option_ == ENVIRON || option_ == NEW_ENVIRON) unsure_ = true;
          state_ = State::Data;
          Command(b);
        }
        return;
    }
  }
  const std::string& Data() const { return data_; }
  // From here on the data cannot be told: the client asked the door to
  // inflate what follows (a compressed stream the door never offered), or
  // broke off a subnegotiation that libtelnet reads itself.
  bool Unsure() const { return unsure_; }

 private:
  enum class State { Data, Iac, Option, Sb, SbData, SbIac };
  void Command(uint8_t b) {
    if (b == SB)
      state_ = State::Sb;
    else if (b == WILL || b == WONT || b == DO || b == DONT)
      state_ = State::Option;
    else if (b == IAC) {
      data_ += static_cast<char>(IAC);
      state_ = State::Data;
    } else {
      state_ = State::Data;
    }
  }
  void Buffer() {
    if (sb_length_ == kLongestSubnegotiation)
      state_ = State::Data;
    else
      ++sb_length_;
  }

  State state_ = State::Data;
  std::string data_;
  uint8_t option_ = 0;
  std::size_t sb_length_ = 0;
  bool unsure_ = false;
};

// The keys a telnet client's data makes: CR LF and CR NUL are one CR, a NUL
// means nothing.
std::string Keys(const std::string& data) {
  std::string keys;
  for (std::size_t i = 0; i < data.size(); ++i) {
    bool after_cr = i > 0 && data[i - 1] == '\r';
    if (data[i] == '\0' || (after_cr && data[i] == '\n')) continue;
    keys += data[i];
  }
  return keys;
}

// What the client gets from a telnet door: data, IAC IAC for 0xFF, and
// negotiations, each about an option the door does or a refusal.
void CheckTelnetFromDoor(const std::string& wire, const std::string& expected) {
  std::string data;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(wire[i]);
    if (b != IAC) {
      data += wire[i];
      continue;
    }
    FUZZ_CHECK(i + 1 < wire.size());
    uint8_t command = static_cast<uint8_t>(wire[++i]);
    if (command == IAC) {
      data += static_cast<char>(IAC);
      continue;
    }
    FUZZ_CHECK(command == WILL || command == WONT || command == DO || command == DONT);
    FUZZ_CHECK(i + 1 < wire.size());
    uint8_t option = static_cast<uint8_t>(wire[++i]);
    if (command == WILL) FUZZ_CHECK(option == ECHO || option == SGA || option == BINARY);
    if (command == DO) FUZZ_CHECK(option == SGA || option == BINARY);
  }
  FUZZ_CHECK(data == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TelnetMode mode = (data[0] & 1) ? TelnetMode::Auto : TelnetMode::On;
  ScriptedLine client;
  TelnetLine telnet(client, mode);

  std::string from_client, keys;
  // The door's bytes before the line spoke telnet, and those after with
  // what the client must get for them.
  std::string plain_out, telnet_out;
  std::size_t telnet_from = mode == TelnetMode::On ? 0 : std::string::npos;
  bool after_cr = false;

  std::size_t i = 1;
  while (i < size) {
    uint8_t step = data[i++] % 3;
    std::size_t n = i < size ? data[i++] : 0;
    if (step == 0) {
      n = std::min(n, size - i);
      std::string chunk(reinterpret_cast<const char*>(data) + i, n);
      i += n;
      from_client += chunk;
      client.QueueBytes(chunk);
    } else if (step == 1) {
      bool was_active = telnet.Active();
      std::size_t sent_before = client.Sent().size();
      uint8_t key;
      for (std::size_t k = 0; k < n && telnet.Receive(key); ++k) keys += static_cast<char>(key);
      if (!was_active && telnet.Active()) telnet_from = sent_before;
    } else {
      n = std::min(n, size - i);
      for (std::size_t k = 0; k < n; ++k) {
        uint8_t b = data[i++];
        if (!telnet.Active()) {
          plain_out += static_cast<char>(b);
        } else {
          if (after_cr && !telnet.BinaryOut() && b != '\n') telnet_out += '\0';
          after_cr = b == '\r';
          telnet_out += static_cast<char>(b);
        }
        telnet.Send(b);
      }
    }
  }
  uint8_t key;
  bool was_active = telnet.Active();
  std::size_t sent_before = client.Sent().size();
  while (telnet.Receive(key)) keys += static_cast<char>(key);
  if (!was_active && telnet.Active()) telnet_from = sent_before;

  // Client to door.
  std::string expected_keys;
  bool exact = true;
  std::size_t start = 0;
  if (mode == TelnetMode::Auto) {
    start = std::min(from_client.find(static_cast<char>(IAC)), from_client.size());
    expected_keys = from_client.substr(0, start);
    FUZZ_CHECK(telnet.Active() == (start < from_client.size()));
  }
  ClientStream stream;
  for (std::size_t c = start; c < from_client.size() && !stream.Unsure(); ++c)
    stream.Feed(static_cast<uint8_t>(from_client[c]));
  expected_keys += Keys(stream.Data());
  exact = !stream.Unsure();
  if (exact)
    FUZZ_CHECK(keys == expected_keys);
  else
    FUZZ_CHECK(keys.compare(0, expected_keys.size(), expected_keys) == 0);

  // Door to client.
  const std::string& wire = client.Sent();
  if (telnet_from == std::string::npos) {
    FUZZ_CHECK(wire == plain_out);
  } else {
    FUZZ_CHECK(wire.compare(0, telnet_from, plain_out) == 0 && telnet_from == plain_out.size());
    CheckTelnetFromDoor(wire.substr(telnet_from), telnet_out);
  }
  return 0;
}
