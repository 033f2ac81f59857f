/*
 * Declares the rows of the [league] section and turns the text of each into a typed value in the
 * one LeagueSettings record. RegisterLeagueSettings only hands the rows over; their checks do the
 * work when a value is applied. A check returns an empty text when it has stored the value, else
 * the reason for refusing it, and the parsing helpers keep to the same convention so that their
 * reasons can be passed straight on. Tags are stored in capitals wherever they come from, so they
 * can be compared as they are.
 */
#include "league/league_settings.h"

#include <set>

#include "platform/config/settings.h"

LeagueSettingsRecord LeagueSettings;

namespace {
constexpr std::size_t kMostFolder = 200;
constexpr const char* kSection = "league";
constexpr SettingChoice<LeagueTransport> kTransportChoices[] = {
    {"binkd", LeagueTransport::Binkd}, {"folders", LeagueTransport::Folders}};

// Changes only ASCII a to z and leaves every other byte alone, so the result does not depend on
// the locale.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Makes the folder end in exactly the slash that users of it count on: "/srv/out" is stored as
// "/srv/out/", while "/srv/in/" stays as it is. The limit applies to the text as given, so the
// stored folder can be one character longer. Whether the folder exists is not looked at, and a
// refused value leaves `folder` unchanged.
std::string FolderProblem(const std::string& value, std::string& folder) {
  if (value.empty() || value.size() > kMostFolder) return "use a folder of at most 200 characters";
  folder = value.back() == '/' ? value : value + "/";
  return {};
}

// Takes the two words in lower case only; "Yes", "true" or an empty value is refused, and `yes`
// then keeps what it had.
std::string YesOrNo(const std::string& value, bool& yes) {
  if (value == "yes") {
    yes = true;
  } else if (value == "no") {
    yes = false;
  } else {
    return "use yes or no";
  }
  return {};
}

// "NORTH@1:1/2 SOUTH@1:1/3", blanks or commas between them.
std::string ParseMembers(const std::string& value, std::vector<LeagueMember>& members) {
  // Empties the list first, so that a newly applied value replaces the earlier members instead of
  // adding to them.
  members.clear();
  // Both sets hold normalized text, tags in capitals and addresses as FtnAddressText writes them,
  // so "NORTH" and "north" count as the same tag.
  std::set<std::string> tags, addresses;
  std::size_t at = 0;
  while (at < value.size()) {
    std::size_t end = value.find_first_of(" \t,", at);
    // The last item has no separator after it and ends with the text; `at` then lands past the end
    // and the loop stops.
    if (end == std::string::npos) end = value.size();
    std::string item = value.substr(at, end - at);
    at = end + 1;
    // Separators in a row, such as the comma and blank in "A@1:1/2, B@1:1/3", leave an empty item
    // between them, which is no error. A value of "," alone has no other items and is refused
    // after the loop.
    if (item.empty()) continue;
    std::size_t sign = item.find('@');
    // Has to come before the address is cut out: npos + 1 wraps to 0, and the whole item would be
    // taken for an address.
    if (sign == std::string::npos) return item + " is not TAG@ZONE:NET/NODE";
    std::string tag = item.substr(0, sign);
    if (std::string why = TagProblem(tag); !why.empty()) return item + ": " + why;
    auto address = ParseFtnAddress(item.substr(sign + 1));
    if (!address) return item + " is not TAG@ZONE:NET/NODE";
    // insert reports false in `second` when the set already holds the text, so the check and the
    // note for later items are one step.
    if (!tags.insert(Upper(tag)).second) return "the tag " + Upper(tag) + " is given twice";
    if (!addresses.insert(FtnAddressText(*address)).second)
      return "the address " + FtnAddressText(*address) + " is given twice";
    members.push_back({Upper(tag), *address});
  }
  if (members.empty()) return "name at least one member, TAG@ZONE:NET/NODE";
  return {};
}

// Every league row is registered through here, which is what puts it in the [league] section.
void Register(SettingRow row) { RegisterSetting(std::move(row).InSection(kSection)); }

// A row of a folder that the league's settings hold.
SettingRow FolderRow(std::string name, std::string help, std::string& folder) {
  // The check keeps a reference to `folder` and runs after this function has returned, so the
  // string must outlive the row. The fields of the global LeagueSettings do.
  return SettingRow(std::move(name), "", std::move(help),
                    [&folder](const std::string& v) { return FolderProblem(v, folder); })
      .Strict()
      .HideWhenUnset();
}

// A row of an address that the league's settings hold, and whether it was given.
SettingRow AddressRow(std::string name, std::string help, FtnAddress& address, bool& given) {
  // As with FolderRow, both references must outlive the row. `given` is what tells an address the
  // sysop wrote from the default one, and the two are set together, only once the text has parsed.
  return SettingRow(std::move(name), "", std::move(help),
                    [&address, &given](const std::string& v) -> std::string {
                      auto parsed = ParseFtnAddress(v);
                      if (!parsed) return "use zone:net/node[.point]";
                      address = *parsed;
                      given = true;
                      return {};
                    })
      .Strict()
      .HideWhenUnset();
}
}  // namespace

std::string TagProblem(std::string_view tag) {
  // Ranges are spelled out so that only ASCII letters and digits pass in any locale. This also
  // keeps out '@', blanks and commas, which ParseMembers splits on, and the '-' that stands
  // between tag and number in an entry's Id.
  if (tag.empty() || tag.size() > MostTagLength) return "a tag is 1 to 8 letters and digits";
  for (char c : tag)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
      return "a tag is 1 to 8 letters and digits";
  return {};
}

std::string LeagueNameProblem(std::string_view name) {
  // The test for empty must stay first, because front() and back() are undefined on an empty
  // string.
  if (name.empty() || name.size() > MostLeagueNameLength || name.front() == ' ' ||
      name.back() == ' ')
    return "use 1 to 30 printable characters, no blank at either end";
  // Bytes above 127 are refused whether char is signed or not: they are then either negative, so
  // below 32, or above 126.
  for (char c : name)
    if (c < 32 || c > 126) return "use 1 to 30 printable characters, no blank at either end";
  return {};
}

void RegisterLeagueSettings() {
  Register(SettingRow("ZORBELIX_LEAGUE_NAME", "",
                      "the league's name, 1 to 30 printable characters; every packet carries "
                      "it, and one of another league is refused (`docs/league.md`)",
                      [](const std::string& v) -> std::string {
                        // The old name stays in force when the new one is refused, as the
                        // assignment comes after the check.
                        if (std::string why = LeagueNameProblem(v); !why.empty()) return why;
                        LeagueSettings.Name = v;
                        return {};
                      })
               .Strict()
               .HideWhenUnset());
  Register(SettingRow("ZORBELIX_LEAGUE_TAG", "",
                      "this board's tag in the league's list, 1 to 8 letters and digits (shown "
                      "in capitals); a hub without one plays no games of its own",
                      [](const std::string& v) -> std::string {
                        if (std::string why = TagProblem(v); !why.empty()) return why;
                        LeagueSettings.Tag = Upper(v);
                        return {};
                      })
               .Strict()
               .HideWhenUnset());
  Register(AddressRow("ZORBELIX_LEAGUE_ADDRESS",
                      "this board's address, `zone:net/node[.point]`, as binkd's `address` "
                      "line gives it",
                      LeagueSettings.Address, LeagueSettings.AddressGiven));
  Register(SettingRow("ZORBELIX_LEAGUE_HUB", "no",
                      "`yes` on the league's hub, which merges the members' lists and sends "
                      "the league's list back to each",
                      [](const std::string& v) -> std::string {
                        // Parsed into a local first, so that a bad value does not touch the role.
                        bool hub = false;
                        if (std::string why = YesOrNo(v, hub); !why.empty()) return why;
                        LeagueSettings.Role = hub ? LeagueRole::Hub : LeagueRole::Member;
                        return {};
                      })
               .Strict());
  Register(AddressRow("ZORBELIX_LEAGUE_HUB_ADDRESS",
                      "on a member, the hub's address: packets go there, and only the hub's "
                      "lists are taken",
                      LeagueSettings.HubAddress, LeagueSettings.HubAddressGiven));
  Register(SettingRow("ZORBELIX_LEAGUE_MEMBERS", "",
                      "on a hub, every member as `TAG@zone:net/node`, separated by blanks or "
                      "commas; a packet from anyone else is refused",
                      [](const std::string& v) { return ParseMembers(v, LeagueSettings.Members); })
               .Strict()
               .HideWhenUnset());
  Register(
      SettingRow("ZORBELIX_LEAGUE_TRANSPORT", "binkd",
                 "`binkd`: packets go out as file attaches in binkd's outbound; "
                 "`folders`: into a plain folder per peer, for rsync or a shared folder",
                 ApplyChoice(kTransportChoices, "use binkd or folders", LeagueSettings.Transport))
          .Strict());
  Register(FolderRow("ZORBELIX_LEAGUE_OUTBOUND",
                     "binkd's outbound folder for this board's zone (its `domain` line's); "
                     "with `folders`, a member's folder for the hub, or the hub's folder that "
                     "holds a folder per member, named by tag",
                     LeagueSettings.Outbound));
  Register(FolderRow("ZORBELIX_LEAGUE_INBOUND",
                     "where the peers' packets arrive: binkd's `inbound`, for password-"
                     "protected sessions only (never `inbound-nonsecure`), or the folder "
                     "that something else fills",
                     LeagueSettings.Inbound));
  Register(FolderRow("ZORBELIX_LEAGUE_FOLDER",
                     "the league's own folder: the lists last heard, the packets waiting to "
                     "go, refused packets in `bad`",
                     LeagueSettings.Folder));
  Register(SettingRow("ZORBELIX_LEAGUE_DISPLAY_PATH", "",
                      "the display path the BBS gives the door after `/P`, if it gives one, so "
                      "that `zorbelix-league` finds the board's bulletins; the league's, "
                      "`ZXLEAGUE`, are beside them",
                      [](const std::string& v) -> std::string {
                        // Kept exactly as given: this is a path with a base name at its end, not a
                        // folder, so no slash is added as FolderProblem would.
                        if (v.empty() || v.size() > 79) return "use a path of 1 to 79 characters";
                        LeagueSettings.DisplayPath = v;
                        return {};
                      })
               .Strict()
               .HideWhenUnset());
  // The only league row not marked Strict, and the only one the door itself reads.
  Register(SettingRow("ZORBELIX_LEAGUE_SHOW_AT_END", "no",
                      "`yes`: a visit ends with the league's top ten, one more screen after the "
                      "review, with its ENTER prompt",
                      [](const std::string& v) -> std::string {
                        bool shown = false;
                        if (std::string why = YesOrNo(v, shown); !why.empty()) return why;
                        LeagueSettings.AtEnd = shown ? LeagueAtEnd::Shown : LeagueAtEnd::Off;
                        return {};
                      }));
}

// Assigns into the existing record instead of making another, so the references held by the
// registered folder and address rows stay valid.
void ResetLeagueSettings() { LeagueSettings = LeagueSettingsRecord{}; }
