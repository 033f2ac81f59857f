// DOS names on the host: '\' and '/' both separate, a drive letter means the
// host folder the setting gives it (".." on a drive stops at its top, so no
// name leaves that folder), and each component is matched exactly first,
// then ignoring the case of A-Z. Names are bytes and reach the host as they
// are; nothing is ever cut.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ResolvedName {
  std::string HostPath;
  // The last component named an entry that exists (exactly or by case); when
  // false, HostPath ends in the component as written, for creating it.
  bool Exists = false;
};

// 0, or 3 (path not found) for an unmapped drive, a missing or non-directory
// folder on the way, a path past the host's limit, a wildcard or a last
// component with an empty name part (".BBS"), or 2 for an empty name.
// With BestEffort, a missing folder is taken as written and HostPath is
// still filled (for messages).
enum class Resolution { Strict, BestEffort };
uint16_t ResolveDosName(std::string_view name, ResolvedName& resolved,
                        Resolution how = Resolution::Strict);

// The folder part of a name (up to its last separator, or the drive) and the
// last component.
void SplitDosName(std::string_view name, std::string_view& folder, std::string_view& last);

bool DosNameHasWildcards(std::string_view name);
// DOS matching of one component, ignoring the case of A-Z: name and pattern
// split at their last '.', '*' takes the rest of its part, '?' one character
// or none at the end of its part; a pattern without '.' matches only names
// without one ("*.*" matches every name).
bool DosPatternMatches(std::string_view pattern, std::string_view name);
