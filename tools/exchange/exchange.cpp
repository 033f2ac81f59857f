#include "exchange/exchange.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/sysop.h"
#include "exchange/bso.h"
#include "exchange/league_files.h"
#include "exchange/league_state.h"
#include "exchange/own_list.h"
#include "exchange/packet.h"
#include "league/league_list.h"
#include "league/league_settings.h"
#include "platform/dos/dos.h"
#include "topten/bulletin_lock.h"

namespace {
// A hub that plays no games of its own still signs its lists.
constexpr const char* kHubTagWithoutBoard = "HUB";
constexpr const char* kBadFolder = "bad/";
constexpr const char* kSpoolFolder = "out/";

FileLock g_league_lock;

const LeagueSettingsRecord& S() { return LeagueSettings; }
bool OnHub() { return S().Role == LeagueRole::Hub; }

std::string Said(uint16_t error) { return DosErrorText(error).str(); }

std::string NowWhen() {
  uint16_t year;
  uint8_t month, day, day_of_week, hour, minute, second, hundredths;
  DosGetDate(year, month, day, day_of_week);
  DosGetTime(hour, minute, second, hundredths);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day, hour, minute,
                second);
  return text;
}

// Days from 1970-01-01 to the date (the proleptic Gregorian calendar).
int64_t DaysSince1970(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t of_era = year - era * 400;
  int64_t of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  int64_t days = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
  return era * 146097 + days - 719468;
}

// Seconds of the local clock since 1970: a sequence that a board which lost
// its folder still starts above the one the hub holds.
uint64_t NowSeconds() {
  uint16_t year;
  uint8_t month, day, day_of_week, hour, minute, second, hundredths;
  DosGetDate(year, month, day, day_of_week);
  DosGetTime(hour, minute, second, hundredths);
  int64_t seconds = DaysSince1970(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return seconds > 0 ? static_cast<uint64_t>(seconds) : 0;
}

uint64_t NextSequence(const std::optional<HeardPacket>& last) {
  uint64_t after = last ? last->Packet.Sequence + 1 : 1;
  return std::max(after, NowSeconds());
}

std::string LoadState(LeagueState& state) {
  std::string why = ReadLeagueState(S().Folder, state);
  if (!why.empty()) why += "; nothing was changed: put back a copy, or remove it to start afresh";
  return why;
}

std::string SaveState(const LeagueState& state) { return WriteLeagueState(S().Folder, state); }

// Where packets for a peer wait: on a member the hub's folder, on a hub a
// folder per member named by its tag.
std::string SpoolFolder(const std::string& member_tag) {
  std::string base =
      S().Transport == LeagueTransport::Folders ? S().Outbound : S().Folder + kSpoolFolder;
  return member_tag.empty() ? base : base + member_tag + "/";
}

std::string HostPath(const std::string& name) {
  std::string path;
  return DosTrueName(name, path) == 0 ? path : name;
}

// Puts the packet where it goes to the peer; what waited there for it
// before is taken back, since this list replaces it.
std::string SendPacket(const LeaguePacket& packet, const std::string& member_tag,
                       const FtnAddress& peer, std::ostream& out) {
  // binkd's outbound, or the mover's folder, is the sysop's: never made here.
  if (!FolderIsThere(PString(S().Outbound)))
    return "the outbound folder " + S().Outbound + " is not there";
  std::string folder = SpoolFolder(member_tag);
  for (const std::string& f : {SpoolFolder(""), folder})
    if (uint16_t error = EnsureFolder(PString(f)))
      return "the folder " + f + " cannot be made: " + Said(error);
  std::string name = folder + PacketFileName(packet);
  if (uint16_t error = WriteFileBytes(PString(name), EncodePacket(packet)))
    return "the packet " + name + " cannot be written: " + Said(error);
  if (S().Transport == LeagueTransport::Binkd) {
    std::string file = HostPath(name);
    std::string why =
        AttachFile(S().Outbound, S().Address.Zone, peer, OnHub() ? Flavour::Hold : Flavour::Normal,
                   file, file.substr(0, file.rfind('/') + 1));
    if (!why.empty()) {
      DosDelete(name);
      return why;
    }
  } else {
    for (const std::string& older : FileNamesIn(PString(folder), "*.zxl"))
      if (older != PacketFileName(packet)) DosDelete(folder + older);
  }
  out << "sent " << PacketFileName(packet) << " (" << EntriesText(packet) << ") to "
      << (member_tag.empty() ? "the hub" : member_tag) << " at " << FtnAddressText(peer) << "\n";
  return {};
}

// This board's list now; `changed` when it is not the one held.
std::string RefreshOwnList(LeagueState& state, bool& changed) {
  const std::vector<LeagueEntry> none;
  std::vector<LeagueEntry> entries;
  if (std::string why = ReadOwnEntries(S().Tag, state.Mine ? state.Mine->Packet.Entries : none,
                                       state.NextEntry, entries);
      !why.empty())
    return why;
  changed = !state.Mine || state.Mine->Packet.Entries != entries;
  if (!changed) return {};
  LeaguePacket packet{S().Name, S().Tag, S().Address, PacketList::Board, NextSequence(state.Mine),
                      entries};
  state.Mine = HeardPacket{NowWhen(), packet};
  return {};
}

std::string WriteBulletins(const std::vector<LeagueEntry>& list) {
  PString why = WriteLeagueBulletins(BestTen(list), S().Name);
  if (!why.empty()) TellSysop(PString("League: ") + why + ".");
  return why.str();
}

// On a hub: the league's list made again from every list held, kept,
// written and sent to every member.
std::string MakeAndSendLeagueList(LeagueState& state, std::ostream& out) {
  std::vector<LeagueEntry> all;
  if (state.Mine && !S().Tag.empty())
    all.insert(all.end(), state.Mine->Packet.Entries.begin(), state.Mine->Packet.Entries.end());
  for (const HeardPacket& member : state.Members)
    all.insert(all.end(), member.Packet.Entries.begin(), member.Packet.Entries.end());
  LeaguePacket packet{S().Name,
                      S().Tag.empty() ? kHubTagWithoutBoard : S().Tag,
                      S().Address,
                      PacketList::League,
                      NextSequence(state.League),
                      BestTen(all)};
  state.League = HeardPacket{NowWhen(), packet};
  if (std::string why = SaveState(state); !why.empty()) return why;
  std::string problem = WriteBulletins(packet.Entries);
  for (const LeagueMember& member : S().Members)
    if (std::string why = SendPacket(packet, member.Tag, member.Address, out); !why.empty()) {
      TellSysop(PString("League: the list for " + member.Tag + " is not sent: " + why + "."));
      if (problem.empty()) problem = why;
    }
  return problem;
}

// A name as a packet goes out under, in any case; binkd may add ".1" to a
// name its inbound has already. Other mail in the inbound is left alone.
bool IsPacketName(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  std::size_t at = name.rfind(PacketExtension);
  if (at == std::string::npos || at == 0) return false;
  std::string rest = name.substr(at + 4);
  if (rest.empty()) return true;
  if (rest[0] != '.' || rest.size() == 1) return false;
  return rest.find_first_not_of("0123456789", 1) == std::string::npos;
}

void Refuse(const std::string& name, const std::string& why) {
  std::string bad = S().Folder + kBadFolder;
  EnsureFolder(PString(bad));
  std::string target = bad + name;
  DosFound found;
  for (int n = 1; DosFindFirst(target, 63, found) == 0; ++n)
    target = bad + name + "." + std::to_string(n);
  uint16_t error = DosRename(S().Inbound + name, target);
  TellSysop(PString("League: " + name + " is refused: " + why + "; " +
                    (error == 0 ? "it is kept in " + HostPath(target)
                                : "it cannot be moved to " + bad + " (" + Said(error) + ")") +
                    "."));
}

// Why a sound packet is not one this board takes from its sender, or empty.
std::string NotOurs(const LeaguePacket& packet) {
  if (packet.League != S().Name)
    return "it is of the league \"" + packet.League + "\", not \"" + S().Name + "\"";
  std::string from = packet.FromTag + " at " + FtnAddressText(packet.From);
  if (!OnHub()) {
    if (packet.List != PacketList::League)
      return "it holds a board's list; a member takes the league's list from the hub";
    if (!(packet.From == S().HubAddress))
      return "it comes from " + from + ", not from the hub at " + FtnAddressText(S().HubAddress);
    return {};
  }
  if (packet.List != PacketList::Board)
    return "it holds a league's list; the hub takes each board's own";
  for (const LeagueMember& member : S().Members)
    if (member.Tag == packet.FromTag)
      return member.Address == packet.From
                 ? ""
                 : "it comes from " + from + ", but the member " + member.Tag + " is at " +
                       FtnAddressText(member.Address);
  return "it comes from " + from + ", who is no member of the league";
}

// Reads each packet that arrived; `taken` when a newer list was taken into
// `state`; `done` names the files to delete once the state is kept. Empty,
// or why the inbound cannot be read.
std::string TakeInbound(LeagueState& state, bool& taken, std::vector<std::string>& done,
                        std::ostream& out) {
  if (!FolderIsThere(PString(S().Inbound)))
    return "the inbound folder " + S().Inbound + " is not there";
  for (const std::string& name : FileNamesIn(PString(S().Inbound), "*.*")) {
    if (!IsPacketName(name)) continue;
    std::string bytes;
    bool larger = false;
    uint16_t error = ReadFileBytes(PString(S().Inbound + name), MostPacketBytes, bytes, larger);
    // Another import took it meanwhile.
    if (error == DosErrFileNotFound) continue;
    if (error != 0) {
      TellSysop(PString("League: " + S().Inbound + name + " cannot be read: " + Said(error) + "."));
      continue;
    }
    LeaguePacket packet;
    std::string why = larger ? "it is larger than " + std::to_string(MostPacketBytes) + " bytes"
                             : DecodePacket(bytes, packet);
    if (why.empty()) why = NotOurs(packet);
    if (!why.empty()) {
      Refuse(name, why);
      continue;
    }
    done.push_back(name);
    HeardPacket* held =
        OnHub() ? MemberPacket(state, packet.FromTag) : (state.League ? &*state.League : nullptr);
    if (held && packet.Sequence <= held->Packet.Sequence) {
      out << name << ": " << packet.FromTag << "'s list " << packet.Sequence
          << " is no newer than the one held (" << held->Packet.Sequence << "); passed by\n";
      continue;
    }
    HeardPacket heard{NowWhen(), packet};
    if (held)
      *held = heard;
    else if (OnHub())
      state.Members.push_back(heard);
    else
      state.League = heard;
    taken = true;
    out << name << ": " << packet.FromTag << "'s list " << packet.Sequence << " of "
        << EntriesText(packet) << " taken\n";
  }
  return {};
}

// Runs `work` on the state under the league's lock, in its folder.
std::string UnderTheLock(const std::function<std::string(LeagueState&)>& work) {
  if (uint16_t error = EnsureFolder(PString(S().Folder)))
    return "the league's folder " + S().Folder + " cannot be made: " + Said(error);
  if (PString why = TakeFileLock(g_league_lock, LeagueLockName()); !why.empty()) return why.str();
  LeagueState state;
  std::string why = LoadState(state);
  if (why.empty()) why = work(state);
  ReleaseFileLock(g_league_lock);
  return why;
}

std::string Missing(const char* key) { return "set [league] " + std::string(key); }
}  // namespace

std::string LeagueSettingsProblem(LeagueCommand command) {
  if (command == LeagueCommand::Show) return {};
  if (S().Folder.empty()) return Missing("folder");
  if (command == LeagueCommand::Status) return {};
  if (S().Name.empty()) return Missing("name");
  if (!S().AddressGiven) return Missing("address");
  if (OnHub() && S().Members.empty()) return Missing("members");
  if (!OnHub() && S().Tag.empty()) return Missing("tag");
  if (!OnHub() && !S().HubAddressGiven) return Missing("hub_address");
  if (S().Outbound.empty() && (OnHub() || command == LeagueCommand::Export))
    return Missing("outbound");
  if (S().Inbound.empty() && command == LeagueCommand::Import) return Missing("inbound");
  return {};
}

std::string ExportPackets(std::ostream& out) {
  return UnderTheLock([&](LeagueState& state) -> std::string {
    bool changed = false;
    if (!S().Tag.empty())
      if (std::string why = RefreshOwnList(state, changed); !why.empty()) return why;
    if (OnHub()) return MakeAndSendLeagueList(state, out);
    // Sent even when unchanged: the hub hears that the board is there.
    if (!changed) {
      state.Mine->Packet.Sequence = NextSequence(state.Mine);
      state.Mine->When = NowWhen();
    }
    if (std::string why = SaveState(state); !why.empty()) return why;
    return SendPacket(state.Mine->Packet, "", S().HubAddress, out);
  });
}

std::string ImportPackets(std::ostream& out) {
  return UnderTheLock([&](LeagueState& state) -> std::string {
    bool taken = false;
    std::vector<std::string> done;
    if (std::string why = TakeInbound(state, taken, done, out); !why.empty()) return why;
    std::string problem;
    bool changed = false;
    // A hub's own bulletin that cannot be read holds up no member's list.
    if (OnHub() && !S().Tag.empty()) {
      problem = RefreshOwnList(state, changed);
      if (!problem.empty())
        TellSysop(PString("League: this board's own list stays as it was: " + problem + "."));
    }
    if (OnHub() && (taken || changed)) {
      std::string why = MakeAndSendLeagueList(state, out);
      if (problem.empty()) problem = why;
    } else if (taken) {
      problem = SaveState(state);
    }
    // Only once the state holds what they brought.
    if (problem.empty())
      for (const std::string& name : done) DosDelete(S().Inbound + name);
    if (!taken) out << "nothing newer arrived\n";
    // Bulletins that a run before could not write are written now.
    if (state.League && !LeagueBulletinShows(state.League->Packet.Entries, S().Name)) {
      std::string why = WriteBulletins(state.League->Packet.Entries);
      if (problem.empty()) problem = why;
    }
    return problem;
  });
}
