#include "door/dropfile_formats.h"

#include <limits>

#include "core/file_names.h"
#include "platform/runtime/number.h"
#include "platform/runtime/path.h"

namespace {
constexpr int32_t kMinutesPerDay = 1440;
constexpr int32_t kDoor32Speed = 115200;  // what a BBS that writes 0 runs at

std::string_view Trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
    v.remove_suffix(1);
  return v;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpCase(static_cast<uint8_t>(a[i])) != UpCase(static_cast<uint8_t>(b[i]))) return false;
  return true;
}

// Reads the fields of one file in line order; the first problem wins.
class LineReader {
 public:
  explicit LineReader(const std::vector<std::string>& lines) : lines_(lines) {}

  bool Has(int line) const { return line >= 1 && static_cast<std::size_t>(line) <= lines_.size(); }
  std::string_view Text(int line) const { return Has(line) ? Trimmed(lines_[line - 1]) : ""; }

  // A decimal number within [low, high] on a line that must be there.
  int32_t Number(int line, int32_t low, int32_t high, const char* what) {
    if (problem_) return low;
    if (!Has(line)) {
      Fail(line, what);
      return low;
    }
    std::string_view text = Text(line);
    auto n = text.find('$') == std::string_view::npos ? TextToNumber(text) : std::nullopt;
    if (!n || *n < low || *n > high) {
      Fail(line, what);
      return low;
    }
    return static_cast<int32_t>(*n);
  }
  // A text on a line that must be there (it may be empty).
  std::string_view Required(int line, const char* what) {
    if (!problem_ && !Has(line)) Fail(line, what);
    return Text(line);
  }
  void Fail(int line, const char* what) {
    if (!problem_) problem_ = DropFileProblem{line, what};
  }
  const std::optional<DropFileProblem>& Problem() const { return problem_; }

 private:
  const std::vector<std::string>& lines_;
  std::optional<DropFileProblem> problem_;
};

PString Name(std::string_view alias, std::string_view real, NameSource names) {
  std::string_view first = names == NameSource::Alias ? alias : real;
  std::string_view second = names == NameSource::Alias ? real : alias;
  return PString(first.empty() ? second : first);
}
}  // namespace

const char* DropFileFormatName(DropFileFormat format) {
  switch (format) {
    case DropFileFormat::Door32:
      return "DOOR32.SYS";
    case DropFileFormat::DoorSys:
      return "DOOR.SYS";
    case DropFileFormat::Designed:
      break;
  }
  return "QXDOORS.DAT";
}

DropFileFormat DropFileFormatOf(std::string_view file_name, const std::vector<std::string>& lines) {
  std::string_view base = file_name;
  if (std::size_t slash = base.find_last_of("/\\:"); slash != std::string_view::npos)
    base.remove_prefix(slash + 1);
  if (EqualIgnoringCase(base, "DOOR32.SYS")) return DropFileFormat::Door32;
  if (EqualIgnoringCase(base, "DOOR.SYS")) return DropFileFormat::DoorSys;
  for (const char* designed : DropFileNames)
    if (EqualIgnoringCase(base, designed)) return DropFileFormat::Designed;
  // By content: DOOR.SYS opens with its port, DOOR32.SYS with a comm type of
  // 0-2 and has about eleven lines; the designed file opens with a number.
  if (!lines.empty()) {
    std::string_view first = Trimmed(lines[0]);
    if (first.size() >= 4 && EqualIgnoringCase(first.substr(0, 3), "COM") && first.back() == ':')
      return DropFileFormat::DoorSys;
    if (lines.size() >= 10 && lines.size() <= 13 && first.size() == 1 && first[0] >= '0' &&
        first[0] <= '2')
      return DropFileFormat::Door32;
  }
  return DropFileFormat::Designed;
}

std::optional<DropFileProblem> ReadDoor32(const std::vector<std::string>& lines, NameSource names,
                                          TimeUnit unit, DropFileFacts& facts) {
  constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
  LineReader in(lines);
  facts = DropFileFacts{};
  facts.CommType = in.Number(1, 0, 2, "the comm type: 0 local, 1 serial or 2 telnet");
  facts.Handle = in.Number(2, -1, kMax32, "the comm handle: a descriptor, or -1");
  int32_t baud = in.Number(3, 0, kMax32, "the baud rate: a whole number, 0 or more");
  in.Required(4, "the BBS's name and version");
  in.Number(5, 0, kMax32, "the user's record number");
  std::string_view real = in.Required(6, "the caller's real name");
  std::string_view alias = in.Required(7, "the caller's alias");
  if (Name(alias, real, names).empty()) in.Fail(7, "the caller's alias or real name");
  facts.SecurityLevel = static_cast<int16_t>(
      in.Number(8, 0, std::numeric_limits<int16_t>::max(), "the security level: 0 to 32767"));
  int32_t left = in.Number(9, 0, kMax32, "the time left: a whole number, 0 or more");
  int32_t emulation = in.Number(10, 0, 4, "the emulation: 0 ASCII, 1-4 ANSI and beyond");
  if (in.Has(11)) facts.Node = in.Number(11, 1, 9999, "the node number: 1 to 9999");
  if (in.Problem()) return in.Problem();

  facts.CallerName = Name(alias, real, names);
  facts.CallerSpeed = baud == 0 ? kDoor32Speed : baud;
  facts.CallerHasAnsi = emulation != 0;
  facts.TimeWasSeconds =
      unit == TimeUnit::Seconds || (unit == TimeUnit::Auto && left > kMinutesPerDay);
  int32_t minutes = facts.TimeWasSeconds ? left / 60 : left;
  facts.TimeLimitMinutes =
      static_cast<int16_t>(std::min<int32_t>(minutes, std::numeric_limits<int16_t>::max()));
  return std::nullopt;
}

std::optional<DropFileProblem> ReadDoorSys(const std::vector<std::string>& lines, NameSource names,
                                           DropFileFacts& facts) {
  constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
  LineReader in(lines);
  facts = DropFileFacts{};
  std::string_view port = in.Required(1, "the port: COM0: to COM4:");
  if (port.size() >= 4 && EqualIgnoringCase(port.substr(0, 3), "COM")) {
    std::string_view number = port.substr(3);
    if (number.ends_with(':')) number.remove_suffix(1);
    auto n = TextToNumber(number);
    if (n && number.find('$') == std::string_view::npos && *n >= 0 && *n <= 255) {
      facts.LocalPort = *n == 0;
      facts.CommType = *n == 0 ? 0 : 1;
    } else {
      in.Fail(1, "the port: COM0: to COM4:");
    }
  } else {
    in.Fail(1, "the port: COM0: to COM4:");
  }
  facts.CallerSpeed = in.Number(2, 0, kMax32, "the baud rate: a whole number, 0 or more");
  if (in.Has(4) && !in.Text(4).empty())
    facts.Node = in.Number(4, 1, 9999, "the node number: 1 to 9999");
  std::string_view real = in.Required(10, "the caller's name");
  // The alias of the 52-line form, where a caller may have only that.
  std::string_view alias = in.Has(36) ? in.Text(36) : std::string_view();
  if (Name(alias, real, names).empty()) in.Fail(10, "the caller's name");
  facts.SecurityLevel = static_cast<int16_t>(
      in.Number(15, 0, std::numeric_limits<int16_t>::max(), "the security level: 0 to 32767"));
  int32_t minutes = in.Number(19, 0, kMax32, "the minutes left: a whole number, 0 or more");
  std::string_view graphics = in.Required(20, "GR or NG");
  if (!in.Problem() && !EqualIgnoringCase(graphics, "GR") && !EqualIgnoringCase(graphics, "NG"))
    in.Fail(20, "GR or NG");
  if (in.Problem()) return in.Problem();

  facts.CallerName = Name(alias, real, names);
  facts.CallerHasAnsi = EqualIgnoringCase(graphics, "GR");
  facts.TimeLimitMinutes =
      static_cast<int16_t>(std::min<int32_t>(minutes, std::numeric_limits<int16_t>::max()));
  return std::nullopt;
}
