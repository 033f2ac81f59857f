#include "exchange/report.h"

#include <cstdio>
#include <vector>

#include "exchange/league_state.h"
#include "exchange/own_list.h"
#include "league/league_list.h"
#include "league/league_settings.h"
#include "platform/runtime/cp437.h"
#include "topten/topten.h"

namespace {
const LeagueSettingsRecord& S() { return LeagueSettings; }

// The state as the last run left it; none when there is no folder or file.
std::string ReadState(LeagueState& state) {
  state = LeagueState{};
  return S().Folder.empty() ? std::string() : ReadLeagueState(S().Folder, state);
}

std::string Utf8(std::string_view cp437) {
  std::string out;
  for (unsigned char c : cp437) AppendUtf8(out, c < 0x80 ? c : Cp437Glyph(c));
  return out;
}

std::string Json(std::string_view cp437) {
  std::string out = "\"";
  for (char c : Utf8(cp437)) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// The caller's name and the date of an entry laid out as the door writes
// it; empty where the line is laid out otherwise.
void NameAndDate(const std::string& line, std::string& name, std::string& date) {
  name.clear();
  date.clear();
  if (line.size() != 45 || line.compare(3, 2, "% ") != 0 || line.compare(35, 2, "..") != 0) return;
  std::string field = line.substr(5, 30);
  name = field.substr(std::min(field.find_first_not_of('.'), field.size()));
  date = line.substr(37);
}

void WriteJson(const std::string& kind, const std::vector<LeagueEntry>& entries,
               std::ostream& out) {
  out << "{\"league\": " << (S().Name.empty() ? "null" : Json(S().Name)) << ", \"list\": \"" << kind
      << "\", \"entries\": [";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LeagueEntry& e = entries[i];
    std::string name, date;
    NameAndDate(e.Line, name, date);
    out << (i ? ",\n  " : "\n  ") << "{\"place\": " << i + 1
        << ", \"percentage\": " << static_cast<int>(LinePercentage(PString(e.Line)))
        << ", \"name\": " << (name.empty() ? "null" : Json(name))
        << ", \"date\": " << (date.empty() ? "null" : Json(date))
        << ", \"board\": " << (e.Tag.empty() ? "null" : Json(e.Tag))
        << ", \"id\": " << (e.Id.empty() ? "null" : Json(e.Id)) << ", \"line\": " << Json(e.Line)
        << "}";
  }
  out << (entries.empty() ? "" : "\n") << "]}\n";
}

std::string Heard(const std::optional<HeardPacket>& heard, const char* verb) {
  if (!heard) return std::string("never ") + verb;
  return std::string("last ") + verb + " " + heard->When + ", list " +
         std::to_string(heard->Packet.Sequence) + " of " + EntriesText(heard->Packet);
}
}  // namespace

std::string ShowList(ShownList list, ShownAs as, std::ostream& out) {
  LeagueState state;
  if (std::string why = ReadState(state); !why.empty()) return why;
  std::vector<LeagueEntry> entries;
  if (list == ShownList::Local) {
    uint32_t next = state.NextEntry;
    const std::vector<LeagueEntry> none;
    if (std::string why =
            ReadOwnEntries(S().Tag, state.Mine ? state.Mine->Packet.Entries : none, next, entries);
        !why.empty())
      return why;
    // Ids are given when a list is sent; a line not sent yet has none.
    for (LeagueEntry& e : entries) {
      bool sent = false;
      if (state.Mine)
        for (const LeagueEntry& s : state.Mine->Packet.Entries) sent = sent || s.Id == e.Id;
      if (!sent) e.Id.clear();
      if (S().Tag.empty()) e.Tag.clear();
    }
  } else if (state.League) {
    entries = state.League->Packet.Entries;
  }
  if (as == ShownAs::Json) {
    WriteJson(list == ShownList::Local ? "local" : "league", entries, out);
    return {};
  }
  out << Utf8(list == ShownList::Local ? "             - Top Ten Review -"
                                       : LeagueTitle(S().Name).str())
      << "\n";
  for (const LeagueEntry& e : entries)
    out << Utf8(list == ShownList::Local ? PString(e.Line).str() : LeagueLine(e).str()) << "\n";
  if (entries.empty())
    out << (list == ShownList::Local ? "no entries yet\n" : "no league list has arrived yet\n");
  return {};
}

std::string ShowStatus(std::ostream& out) {
  LeagueState state;
  if (std::string why = ReadState(state); !why.empty()) return why;
  std::string me = S().Tag.empty() ? "this hub" : "this board " + S().Tag;
  out << "league " << (S().Name.empty() ? "(no name set)" : "\"" + S().Name + "\"") << ": " << me
      << " at " << (S().AddressGiven ? FtnAddressText(S().Address) : "(no address set)")
      << (S().Role == LeagueRole::Hub ? ", the hub" : ", a member") << "\n";
  if (!S().Tag.empty())
    out << me << ": " << Heard(state.Mine, S().Role == LeagueRole::Hub ? "read" : "sent") << "\n";
  if (S().Role == LeagueRole::Hub) {
    for (const LeagueMember& member : S().Members) {
      HeardPacket* held = MemberPacket(state, member.Tag);
      out << member.Tag << " at " << FtnAddressText(member.Address) << ": "
          << Heard(held ? std::optional<HeardPacket>(*held) : std::nullopt, "heard") << "\n";
    }
    out << "the league's list: " << Heard(state.League, "made") << "\n";
  } else {
    out << "the hub at "
        << (S().HubAddressGiven ? FtnAddressText(S().HubAddress) : "(no hub_address set)") << ": "
        << Heard(state.League, "heard") << "\n";
  }
  return {};
}
