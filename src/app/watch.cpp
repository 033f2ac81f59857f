/*
 * Shows the doors running on other nodes, and lets this door be shown. On the door's side
 * OfferThisNode hands over ThisNodesFacts as the source of its facts. ListNodes connects to the
 * nodes in turn, says hello with "L" and prints the facts each sends back as a table or as JSON.
 * WatchNode says hello with "W", draws the first screen it gets and then passes keys on until the
 * user detaches or the door ends. Meanwhile OnDoorReadable draws the later screens and reports the
 * door's end to WatchNode through g_door_gone.
 */
#include "app/watch.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/door_state.h"
#include "core/seconds.h"
#include "game/timing.h"
#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/console/node_socket.h"
#include "platform/pc/com_lines.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/cp437.h"
#include "platform/runtime/events.h"
#include "platform/runtime/host_write.h"
#include "platform/runtime/watch_message.h"
#include "platform/screen/screen.h"

namespace {
// How long a door has to answer a listing; a door answers at its next wait.
constexpr int kAnswerMs = 3000;
// Room for the largest payload and its header, because ReceiveMessage takes a record with a single
// recv.
constexpr std::size_t kRecordBytes = kMostWatchPayload + kWatchHeaderBytes;

void Say(const std::string& line) { WriteAllTo(STDERR_FILENO, "zorbelix: " + line + "\n"); }

// The record goes out in one send, and a short count is a failure that is not tried again.
// MSG_NOSIGNAL turns a closed door into an error result where SIGPIPE would end the watcher.
bool SendMessage(int fd, WatchKind kind, std::string_view payload) {
  std::string record = EncodeWatchMessage(kind, payload);
  return send(fd, record.data(), record.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(record.size());
}

// One record from the door: 1 with it, 0 when the door closed, -1 when none
// came in time or it was not a message.
int ReceiveMessage(int fd, int wait_ms, std::string& record, WatchMessage& message) {
  pollfd p{fd, POLLIN, 0};
  // A wait of 0 only looks whether something is there, and a negative one skips the poll. A poll
  // that fails counts as nothing received.
  if (wait_ms >= 0 && poll(&p, 1, wait_ms) <= 0) return -1;
  // Back to full size each time, since the resize below shrinks the caller's buffer to the last
  // record.
  record.resize(kRecordBytes);
  ssize_t n = recv(fd, record.data(), record.size(), 0);
  // A door that let this end go before reading what it sent resets it.
  if (n == 0 || (n < 0 && errno == ECONNRESET)) return 0;
  if (n < 0) return -1;
  record.resize(static_cast<std::size_t>(n));
  std::string why;
  return DecodeWatchMessage(record, message, why) ? 1 : -1;
}

std::string CallerText(std::string_view cp437) {
  std::string text;
  for (char c : cp437) AppendUtf8(text, Cp437Glyph(static_cast<uint8_t>(c)));
  return text;
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    // Unsigned, because a UTF-8 byte from 80 hex up would be negative in a signed char and pass
    // for a control character below.
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static const char* hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

using Facts = std::map<std::string, std::string>;

Facts ParseFacts(std::string_view text) {
  Facts facts;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only the first '=' divides, so a value may hold more of them. A line without one is skipped,
    // and a name given twice keeps its last value.
    std::size_t equals = line.find('=');
    if (equals != std::string_view::npos)
      facts[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return facts;
}

// The listing's columns: the facts' names, their headings, whether a number.
struct Column {
  const char* Name;
  const char* Heading;
  bool Number;
};
// Apart from node, each name here is one that ThisNodesFacts writes. The two must be changed
// together, or the column stays empty.
constexpr Column kColumns[] = {
    {"node", "NODE", true},     {"caller", "CALLER", false}, {"security", "SEC", true},
    {"played", "PLAYED", true}, {"left", "LEFT", true},      {"right", "RIGHT", true},
    {"wrong", "WRONG", true},   {"idle", "IDLE", true},      {"line", "LINE", false},
};

// Decides whether a JSON value may stand without quotes; an empty text or a lone '-' may not.
bool IsNumber(const std::string& text) {
  if (text.empty()) return false;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// Pads UTF-8 text to `width` characters.
std::string Padded(const std::string& text, std::size_t width) {
  // Counts each byte that does not have the bits 10 on top, which marks the later bytes of a UTF-8
  // character; a two-byte letter counts once.
  std::size_t characters = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  // There is at least one blank after the text, to keep the columns apart: "Jane" at width 6 gets
  // 6 - 4 + 1 = 3.
  return characters >= width ? text + " " : text + std::string(width - characters + 1, ' ');
}

int g_door = -1;
bool g_door_gone = false;

// Reads without waiting until nothing is left, since several records may have come before this
// call.
void OnDoorReadable(int fd) {
  std::string record;
  WatchMessage message;
  for (;;) {
    int got = ReceiveMessage(fd, 0, record, message);
    if (got == 0) {
      g_door_gone = true;
      // A closed socket stays readable, so leaving it watched would bring the same call back again
      // and again. WatchNode closes it.
      UnwatchDescriptor(fd);
      return;
    }
    if (got < 0) return;
    if (message.Kind == WatchKind::Screen && LoadScreenSnapshot(message.Payload)) ConsoleFlush();
  }
}
}  // namespace

// Before the listing's JSON, whose braces the power-on check would count.
void ResetWatcher() {
  // Closes the socket of a watch that returned before WatchNode reached its own close.
  if (g_door >= 0) close(g_door);
  g_door = -1;
  g_door_gone = false;
}

std::string ThisNodesFacts() {
  int64_t idle_ms = HostMonotonicMs() - DoorState.LastKeyMs;
  // Whole minutes, rounded down: 119 seconds count as 1.
  int32_t played = ElapsedSeconds(DoorState.StartSeconds) / 60;
  std::string line = DoorState.RemoteMode ? ComLineCaller(DoorState.ComPort) : "local";
  return "caller=" + CallerText(DoorState.CallerName.view()) +
         "\nsecurity=" + std::to_string(DoorState.SecurityLevel) +
         "\nplayed=" + std::to_string(played) + "\nleft=" + std::to_string(MinutesLeft()) +
         "\nright=" + std::to_string(DoorState.RightCount) +
         "\nwrong=" + std::to_string(DoorState.WrongCount) + "\nline=" + line +
         "\nidle=" + std::to_string(idle_ms / 1000) + "\n";
}

void OfferThisNode(int node) {
  // Idle from the start of the visit until the first key.
  DoorState.LastKeyMs = HostMonotonicMs();
  // Hands over the function and not its text, so that the facts can be made when they are asked
  // for.
  OfferNodeScreen(node, ThisNodesFacts);
}

int ListNodes(bool json, std::ostream& out) {
  std::string why;
  std::string folder = RunFolderToLookIn(why);
  if (folder.empty()) {
    Say(why);
    return 1;
  }
  std::vector<Facts> nodes;
  // The nodes are asked one after another, so each silent one can hold the listing up for
  // kAnswerMs. A node that fails is reported and passed over, and the listing still ends with 0.
  for (int node : NodesInRunFolder(folder)) {
    int fd = ConnectToNode(folder, node, why);
    if (fd < 0) {
      // A socket its killed door left is no running door; any other failure
      // (not this user's node) is said.
      if (why.find("has ended") == std::string::npos) Say(why);
      continue;
    }
    std::string record;
    WatchMessage message;
    if (SendMessage(fd, WatchKind::Hello, "L") &&
        ReceiveMessage(fd, kAnswerMs, record, message) == 1 && message.Kind == WatchKind::Facts)
      nodes.push_back(ParseFacts(message.Payload));
    else
      Say("node " + std::to_string(node) + " did not answer (not this user's door?)");
    close(fd);
  }
  if (json) {
    out << "[";
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      out << (i ? ",\n {" : "\n {");
      bool first = true;
      for (const Column& c : kColumns) {
        // A fact the door did not send is created here as an empty text and comes out as "", so
        // each object has all the columns.
        const std::string& value = nodes[i][c.Name];
        out << (first ? "" : ", ") << JsonString(c.Name) << ": "
            << (c.Number && IsNumber(value) ? value : JsonString(value));
        first = false;
      }
      out << "}";
    }
    out << (nodes.empty() ? "]\n" : "\n]\n");
    return 0;
  }
  std::vector<std::size_t> widths;
  for (const Column& c : kColumns) {
    std::size_t width = std::string(c.Heading).size();
    for (Facts& f : nodes) width = std::max(width, Padded(f[c.Name], 0).size() - 1);
    widths.push_back(width);
  }
  // The last column is left without padding, so that no line ends in blanks.
  auto row = [&](auto value_of) {
    std::string text;
    for (std::size_t i = 0; i < std::size(kColumns); ++i)
      text += i + 1 == std::size(kColumns) ? value_of(kColumns[i])
                                           : Padded(value_of(kColumns[i]), widths[i]);
    out << text << "\n";
  };
  row([](const Column& c) { return std::string(c.Heading); });
  for (Facts& f : nodes) row([&](const Column& c) { return f[c.Name]; });
  if (nodes.empty()) Say("no door is running (" + folder + ")");
  return 0;
}

int WatchNode(int node) {
  std::string why;
  std::string folder = RunFolderToLookIn(why);
  if (folder.empty()) {
    Say(why);
    return 1;
  }
  // Both are needed, input for the keys and output for the screen, and they are checked before any
  // door is troubled with a connection.
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
    Say("--watch shows the node's screen in a terminal: standard input and output must be one");
    return 1;
  }
  g_door = ConnectToNode(folder, node, why);
  if (g_door < 0) {
    Say(why);
    return 1;
  }
  std::string record;
  WatchMessage message;
  // A send that fails counts as 0, the same as a door that closed, and gets the same message
  // below.
  int got = SendMessage(g_door, WatchKind::Hello, "W")
                ? ReceiveMessage(g_door, kAnswerMs, record, message)
                : 0;
  if (got != 1 || message.Kind != WatchKind::Screen || !LoadScreenSnapshot(message.Payload)) {
    Say("node " + std::to_string(node) +
        (got == 0 ? " let this watcher go: only the door's user and the run folder's group may "
                    "watch"
                  : " did not send its screen"));
    return 1;
  }
  // Said before ConsoleStart takes over the terminal.
  Say("watching node " + std::to_string(node) + "; Ctrl-] detaches");
  // A hang-up or SIGTERM ends the watch through the exit chain, which puts
  // the terminal back.
  InstallSignalHandlers();
  Config().Screen = ScreenSetting::Terminal;
  ConsoleStart(ConsoleFor::LocalPlay);
  if (ActiveRenderer() != ConsoleRenderer::Terminal) {
    // Another node's screen is on this terminal, or it cannot show one
    // (said already on standard error).
    if (!ConsoleHeadlessWhy().empty()) Say(ConsoleHeadlessWhy());
    return 1;
  }
  ConsoleFlush();
  WatchDescriptor(g_door, OnDoorReadable);
  bool detached = false;
  // This loop does not read the socket. g_door_gone turns true in OnDoorReadable, or below when a
  // key cannot be sent.
  while (!g_door_gone && !detached) {
    if (!KeyWaiting()) continue;
    uint8_t key = ReadKey();
    if (key == kDetachKey || key == kDetachKeyToo) {
      detached = true;
      break;
    }
    std::string keys(1, static_cast<char>(key));
    // An extended key comes as 0 and a second byte. Both travel in one message, so the door never
    // gets half a key.
    if (key == 0) keys += static_cast<char>(ReadKey());
    if (!SendMessage(g_door, WatchKind::Keys, keys)) g_door_gone = true;
  }
  // The console is shut down first, so that the closing line is written to the user's own terminal
  // again.
  ConsoleShutdown();
  // Before the close, because the system may give the same descriptor number to something else
  // afterwards.
  UnwatchDescriptor(g_door);
  close(g_door);
  g_door = -1;
  Say(detached ? "detached from node " + std::to_string(node)
               : "node " + std::to_string(node) + " has ended");
  return 0;
}
