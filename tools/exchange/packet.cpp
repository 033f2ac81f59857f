#include "exchange/packet.h"

#include <set>

#include "exchange/envelope.h"
#include "league/league_settings.h"
#include "topten/topten.h"

namespace {
constexpr const char* kListWords[] = {"board", "league"};

// The next line of `body`, without its line feed, taken off it; false when
// there is no whole line left.
bool TakeLine(std::string_view& body, std::string_view& line) {
  std::size_t end = body.find('\n');
  if (end == std::string_view::npos) return false;
  line = body.substr(0, end);
  body.remove_prefix(end + 1);
  return true;
}

// `line` is "WORD rest": the rest, or false.
bool Field(std::string_view line, std::string_view word, std::string_view& rest) {
  if (line.size() <= word.size() || line.substr(0, word.size()) != word || line[word.size()] != ' ')
    return false;
  rest = line.substr(word.size() + 1);
  return true;
}

bool IsUpperTag(std::string_view tag) {
  if (!TagProblem(tag).empty()) return false;
  for (char c : tag)
    if (c >= 'a' && c <= 'z') return false;
  return true;
}

// A number as the sender writes it: decimal, without a leading zero.
bool Number(std::string_view text, uint64_t most, uint64_t& value) {
  return !text.empty() && text[0] != '0' && ReadDecimal(text, most, value);
}

// TAG-NUMBER, the number of one to nine digits.
bool IsIdOf(std::string_view id, std::string_view tag) {
  uint64_t number = 0;
  return id.size() > tag.size() + 1 && id.substr(0, tag.size()) == tag && id[tag.size()] == '-' &&
         Number(id.substr(tag.size() + 1), 999'999'999, number);
}

std::string DecodeBody(std::string_view body, LeaguePacket& packet) {
  packet = LeaguePacket{};
  std::string_view line, rest;
  if (!TakeLine(body, line) || !Field(line, "league", rest) || !LeagueNameProblem(rest).empty())
    return "its league line is missing or damaged";
  packet.League = std::string(rest);
  if (!TakeLine(body, line) || !Field(line, "from", rest))
    return "its from line is missing or damaged";
  std::size_t blank = rest.find(' ');
  std::string_view tag = rest.substr(0, blank);
  if (blank == std::string_view::npos || !IsUpperTag(tag))
    return "its from line is missing or damaged";
  auto from = ParseFtnAddress(rest.substr(blank + 1));
  if (!from) return "its from line is missing or damaged";
  packet.FromTag = std::string(tag);
  packet.From = *from;
  if (!TakeLine(body, line) || !Field(line, "list", rest))
    return "its list line is missing or damaged";
  if (rest == kListWords[0])
    packet.List = PacketList::Board;
  else if (rest == kListWords[1])
    packet.List = PacketList::League;
  else
    return "its list line is missing or damaged";
  if (!TakeLine(body, line) || !Field(line, "sequence", rest) ||
      !Number(rest, 999'999'999'999'999'999, packet.Sequence))
    return "its sequence line is missing or damaged";
  std::set<std::string_view> ids;
  int number = 4;
  while (!body.empty()) {
    ++number;
    if (!TakeLine(body, line)) return "its last line has no end";
    if (!Field(line, "entry", rest)) return "line " + std::to_string(number) + " is not an entry";
    if (packet.Entries.size() == TopTenSize) return "it holds more than ten entries";
    std::size_t first = rest.find(' ');
    std::size_t second = first == std::string_view::npos ? first : rest.find(' ', first + 1);
    if (second == std::string_view::npos)
      return "entry line " + std::to_string(number) + " is damaged";
    std::string_view entry_tag = rest.substr(0, first);
    std::string_view id = rest.substr(first + 1, second - first - 1);
    std::string_view text = rest.substr(second + 1);
    if (!IsUpperTag(entry_tag) || !IsIdOf(id, entry_tag))
      return "entry line " + std::to_string(number) + " has no valid tag and id";
    if (text.empty() || text.size() > MostEntryLineLength)
      return "entry line " + std::to_string(number) + " holds no line of 1 to 69 characters";
    if (!ids.insert(id).second) return "the id " + std::string(id) + " is given twice";
    // A board sends its own list: an entry of another board's is not its to give.
    if (packet.List == PacketList::Board && entry_tag != packet.FromTag)
      return "it carries an entry with the tag " + std::string(entry_tag) + ", not the sender's " +
             packet.FromTag;
    packet.Entries.push_back(
        {std::string(id), std::string(entry_tag), WithoutControls(PString(text)).str()});
  }
  return {};
}
}  // namespace

std::string EncodePacket(const LeaguePacket& packet) {
  std::string body = "league " + packet.League + "\nfrom " + packet.FromTag + " " +
                     FtnAddressText(packet.From) + "\nlist " +
                     kListWords[packet.List == PacketList::Board ? 0 : 1] + "\nsequence " +
                     std::to_string(packet.Sequence) + "\n";
  for (const LeagueEntry& e : packet.Entries)
    body += "entry " + e.Tag + " " + e.Id + " " + e.Line + "\n";
  return Seal(PacketKindWord, PacketVersion, body);
}

std::string DecodePacketAt(std::string_view bytes, LeaguePacket& packet, std::size_t& size) {
  std::string_view body;
  if (std::string why =
          OpenEnvelope(bytes, PacketKindWord, PacketVersion, MostPacketBytes, body, size);
      !why.empty())
    return why;
  return DecodeBody(body, packet);
}

std::string DecodePacket(std::string_view bytes, LeaguePacket& packet) {
  if (bytes.size() > MostPacketBytes)
    return "it is larger than " + std::to_string(MostPacketBytes) + " bytes";
  std::size_t size = 0;
  if (std::string why = DecodePacketAt(bytes, packet, size); !why.empty()) return why;
  if (size != bytes.size())
    return "bytes follow its end (" + std::to_string(bytes.size() - size) + ")";
  return {};
}

std::string PacketFileName(const LeaguePacket& packet) {
  return packet.FromTag + "-" + std::to_string(packet.Sequence) + PacketExtension;
}

std::string EntriesText(const LeaguePacket& packet) {
  std::size_t n = packet.Entries.size();
  return std::to_string(n) + (n == 1 ? " entry" : " entries");
}
