// The name of the BBS the door plays for, in every text that names it.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/pstring.h"

inline constexpr const char* DefaultBbsName = "TORVANEX";
inline constexpr std::size_t MaxBbsNameLength = 40;

// Empty when `name` may be the BBS's name (1 to 40 printable characters),
// else why not.
std::string BbsNameProblem(std::string_view name);

// ">>>>>> QUIBBLEMORE FOR name BBS <<<<<<", the header of every screen.
PString HeaderFor(const PString& bbs_name);
// The banner's description line: "Trivia Game For name BBS Doors" centred in
// `width` characters, the name cut so that it fits.
PString BannerDescriptionFor(const PString& bbs_name, std::size_t width);
