#include "exchange/own_list.h"

#include "core/sysop.h"
#include "topten/topten.h"

std::string ReadOwnEntries(const std::string& tag, const std::vector<LeagueEntry>& before,
                           uint32_t& next_entry, std::vector<LeagueEntry>& entries) {
  entries.clear();
  if (uint16_t error = ReloadTopTenList())
    return "the board's bulletin " + FileText(PlainBulletinName()).str() +
           " cannot be read whole: " + FileErrorText(PlainBulletinName(), error).str();
  std::vector<bool> taken(before.size(), false);
  for (int i = 1; i <= TopTenSize; ++i) {
    const PString& line = TopTenList.Lines[i];
    if (line.empty() || line == PlaceholderEntry) continue;
    LeagueEntry entry{"", tag, line.Left(MostEntryLineLength).str()};
    for (std::size_t b = 0; b < before.size() && entry.Id.empty(); ++b) {
      if (!taken[b] && before[b].Tag == tag && before[b].Line == entry.Line) {
        taken[b] = true;
        entry.Id = before[b].Id;
      }
    }
    if (entry.Id.empty()) entry.Id = tag + "-" + std::to_string(next_entry++);
    entries.push_back(entry);
  }
  return {};
}
