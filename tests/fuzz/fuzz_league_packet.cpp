// A league packet as it arrives from another board: whatever the bytes, a
// packet that is read is sound (at most ten entries, each with a valid tag
// and id, a line of at most 69 characters without control bytes, a board's
// list holding only its sender's entries) and is written back to the same
// packet; one that is refused says why. Every input is tried as it is and
// again with its body sealed, since a checksum stops most changes at once.
#include <set>

#include "exchange/envelope.h"
#include "exchange/packet.h"
#include "fuzz_support.h"
#include "league/league_settings.h"

namespace {
void CheckRead(std::string_view bytes) {
  LeaguePacket packet;
  std::string why = DecodePacket(bytes, packet);
  if (!why.empty()) return;
  FUZZ_CHECK(packet.Entries.size() <= TopTenSize);
  FUZZ_CHECK(LeagueNameProblem(packet.League).empty());
  FUZZ_CHECK(TagProblem(packet.FromTag).empty());
  std::set<std::string> ids;
  for (const LeagueEntry& e : packet.Entries) {
    FUZZ_CHECK(TagProblem(e.Tag).empty());
    FUZZ_CHECK(e.Id.rfind(e.Tag + "-", 0) == 0);
    FUZZ_CHECK(ids.insert(e.Id).second);
    FUZZ_CHECK(!e.Line.empty() && e.Line.size() <= MostEntryLineLength);
    FUZZ_CHECK(!fuzz::HasControlBytes(e.Line));
    FUZZ_CHECK(packet.List == PacketList::League || e.Tag == packet.FromTag);
    FUZZ_CHECK(LeagueLine(e).size() <= 79);
  }
  LeaguePacket again;
  FUZZ_CHECK(DecodePacket(EncodePacket(packet), again).empty());
  FUZZ_CHECK(again.Entries == packet.Entries && again.Sequence == packet.Sequence &&
             again.From == packet.From && again.FromTag == packet.FromTag &&
             again.League == packet.League && again.List == packet.List);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckRead(bytes);
  // The same bytes after the first line as a body whose checksum matches, so
  // that the lines inside are tried as well as the envelope.
  std::size_t first = bytes.find('\n');
  CheckRead(Seal(PacketKindWord, PacketVersion,
                 first == std::string_view::npos ? bytes : bytes.substr(first + 1)));
  return 0;
}
