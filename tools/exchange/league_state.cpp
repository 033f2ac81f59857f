#include "exchange/league_state.h"

#include "core/sysop.h"
#include "exchange/envelope.h"
#include "exchange/league_files.h"
#include "platform/dos/dos_errors.h"

namespace {
constexpr const char* kKindWord = "QUIBBLEMORE-LEAGUE-STATE";
constexpr int kVersion = 1;
// A packet for each of some hundred members.
constexpr std::size_t kMostStateBytes = 4u << 20;

std::string Record(const char* word, const HeardPacket& heard) {
  return std::string(word) + " " + heard.When + "\n" + EncodePacket(heard.Packet);
}

bool IsWhen(std::string_view text) {
  static constexpr std::string_view form = "0000-00-00 00:00:00";
  if (text.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i)
    if (form[i] == '0' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != form[i]) return false;
  return true;
}
}  // namespace

std::string EncodeState(const LeagueState& state) {
  std::string body = "entries " + std::to_string(state.NextEntry) + "\n";
  if (state.Mine) body += Record("mine", *state.Mine);
  if (state.League) body += Record("league", *state.League);
  for (const HeardPacket& member : state.Members) body += Record("member", member);
  return Seal(kKindWord, kVersion, body);
}

std::string DecodeState(std::string_view bytes, LeagueState& state) {
  state = LeagueState{};
  std::string_view body;
  std::size_t size = 0;
  if (std::string why = OpenEnvelope(bytes, kKindWord, kVersion, kMostStateBytes, body, size);
      !why.empty())
    return why;
  if (size != bytes.size()) return "bytes follow its end";
  std::size_t end = body.find('\n');
  std::string_view first = body.substr(0, end);
  if (end == std::string_view::npos || first.substr(0, 8) != "entries ")
    return "its entries line is damaged";
  uint64_t next = 0;
  if (!ReadDecimal(first.substr(8), 999'999'999, next)) return "its entries line is damaged";
  state.NextEntry = static_cast<uint32_t>(next);
  body.remove_prefix(end + 1);
  while (!body.empty()) {
    end = body.find('\n');
    std::string_view line = body.substr(0, end);
    std::size_t blank = line.find(' ');
    std::string_view word = line.substr(0, blank);
    HeardPacket heard;
    if (end == std::string_view::npos || blank == std::string_view::npos ||
        !IsWhen(line.substr(blank + 1)))
      return "a record's line is damaged";
    heard.When = std::string(line.substr(blank + 1));
    body.remove_prefix(end + 1);
    std::size_t used = 0;
    if (std::string why = DecodePacketAt(body, heard.Packet, used); !why.empty())
      return "a packet it keeps is damaged: " + why;
    body.remove_prefix(used);
    if (word == "mine" && !state.Mine)
      state.Mine = heard;
    else if (word == "league" && !state.League)
      state.League = heard;
    else if (word == "member" && !MemberPacket(state, heard.Packet.FromTag))
      state.Members.push_back(heard);
    else
      return "it holds a record twice or one it does not know";
  }
  return {};
}

HeardPacket* MemberPacket(LeagueState& state, const std::string& tag) {
  for (HeardPacket& member : state.Members)
    if (member.Packet.FromTag == tag) return &member;
  return nullptr;
}

std::string ReadLeagueState(const std::string& folder, LeagueState& state) {
  state = LeagueState{};
  PString name(folder + StateFileName);
  std::string bytes;
  bool larger = false;
  uint16_t error = ReadFileBytes(name, kMostStateBytes, bytes, larger);
  if (error == DosErrFileNotFound) return {};
  if (error != 0)
    return "the league's file " + name.str() + " cannot be read: " + DosErrorText(error).str();
  std::string why = larger ? "it is larger than 4 MiB" : DecodeState(bytes, state);
  return why.empty() ? why : "the league's file " + name.str() + " cannot be used: " + why;
}

std::string WriteLeagueState(const std::string& folder, const LeagueState& state) {
  PString name(folder + StateFileName);
  if (uint16_t error = WriteFileBytes(name, EncodeState(state)))
    return "the league's file " + name.str() + " cannot be written: " + DosErrorText(error).str();
  return {};
}
