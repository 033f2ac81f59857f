#include "core/bbs_name.h"

std::string BbsNameProblem(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (name.size() > MaxBbsNameLength) return "the name is longer than 40 characters";
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return "the name holds a character that cannot be shown";
  }
  return {};
}

PString HeaderFor(const PString& bbs_name) {
  return PString(">>>>>> QUIBBLEMORE FOR ") + bbs_name + " BBS <<<<<<";
}

PString BannerDescriptionFor(const PString& bbs_name, std::size_t width) {
  const std::string_view before = "Trivia Game For ", after = " BBS Doors";
  std::size_t room =
      width > before.size() + after.size() ? width - before.size() - after.size() : 0;
  PString text = PString(before) + bbs_name.Left(room) + after;
  // The odd blank goes before the text, as in the header with the default
  // name.
  std::size_t spare = width > text.size() ? width - text.size() : 0;
  PString line;
  for (std::size_t i = 0; i < (spare + 1) / 2; ++i) line += ' ';
  line += text;
  while (line.size() < width) line += ' ';
  return line.Left(width);
}
