#include "door/dropfile_formats.h"

#include <limits>

#include "core/file_names.h"
#include "platform/runtime/number.h"
#include "platform/runtime/path.h"

namespace {
constexpr int32_t kMinutesPerDay = 1440;
constexpr int32_t kDoor32Speed = 115200;   // what a BBS that writes 0 runs at
constexpr std::size_t kShownOfALine = 40;  // of a bad line, in the problem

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
  // What is wrong with a line, shown as it reads unless what it lacks is a
  // name, which no byte of it shows.
  enum class Shown { TheLine, Nothing };
  void Fail(int line, const char* what, Shown shown = Shown::TheLine) {
    if (problem_) return;
    problem_ = DropFileProblem{line, what, std::nullopt};
    if (Has(line) && shown == Shown::TheLine)
      problem_->Found = std::string(Text(line).substr(0, kShownOfALine));
  }
  const std::optional<DropFileProblem>& Problem() const { return problem_; }

 private:
  const std::vector<std::string>& lines_;
  std::optional<DropFileProblem> problem_;
};

// The name the setting asks for, else the other one; a name reaches screens
// and bulletins, so control bytes are left out of it.
PString Name(std::string_view alias, std::string_view real, NameSource names) {
  std::string_view first = names == NameSource::Alias ? alias : real;
  std::string_view second = names == NameSource::Alias ? real : alias;
  PString name;
  for (char c : first.empty() ? second : first) {
    auto byte = static_cast<uint8_t>(c);
    if (byte >= 0x20 && byte != 0x7F) name += c;
  }
  return PString(Trimmed(name.view()));
}

// Seconds left as whole minutes; a caller with less than a minute keeps one,
// since 0 would mean the door's default play time.
int32_t SecondsAsMinutes(int32_t seconds) { return seconds > 0 && seconds < 60 ? 1 : seconds / 60; }
}  // namespace

std::string DropFileProblemText(const DropFileProblem& p) {
  return "line " + std::to_string(p.Line) + " must hold " + p.Expected +
         (p.Found ? " (it reads \"" + *p.Found + "\")" : " (the file ends before it)");
}

const char* DropFileFormatName(DropFileFormat format) {
  switch (format) {
    case DropFileFormat::Door32:
      return "DOOR32.SYS";
    case DropFileFormat::DoorSys:
      return "DOOR.SYS";
    case DropFileFormat::QxDoors:
      break;
  }
  return "QXDOORS.DAT";
}

std::optional<DropFileFormat> DropFileFormatByName(std::string_view file_name) {
  std::string_view base = file_name;
  if (std::size_t slash = base.find_last_of("/\\:"); slash != std::string_view::npos)
    base.remove_prefix(slash + 1);
  if (EqualIgnoringCase(base, BbsDropFileNames[0])) return DropFileFormat::Door32;
  if (EqualIgnoringCase(base, BbsDropFileNames[1])) return DropFileFormat::DoorSys;
  for (const char* qxdoors : DropFileNames)
    if (EqualIgnoringCase(base, qxdoors)) return DropFileFormat::QxDoors;
  return std::nullopt;
}

DropFileFormat DropFileFormatOf(std::string_view file_name, const std::vector<std::string>& lines) {
  if (std::optional<DropFileFormat> named = DropFileFormatByName(file_name)) return *named;
  // By content: DOOR.SYS opens with its port, DOOR32.SYS with a comm type of
  // 0-2 and has about eleven lines; QXDOORS.DAT opens with a number.
  if (!lines.empty()) {
    std::string_view first = Trimmed(lines[0]);
    if (first.size() >= 4 && EqualIgnoringCase(first.substr(0, 3), "COM") && first.back() == ':')
      return DropFileFormat::DoorSys;
    if (lines.size() >= 10 && lines.size() <= 13 && first.size() == 1 && first[0] >= '0' &&
        first[0] <= '2')
      return DropFileFormat::Door32;
  }
  return DropFileFormat::QxDoors;
}

std::optional<DropFileProblem> ReadDoor32(const std::vector<std::string>& lines, NameSource names,
                                          TimeUnit unit, DropFileFacts& facts) {
  constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
  LineReader in(lines);
  facts = DropFileFacts{};
  facts.CommType = in.Number(1, 0, 2, "the comm type: 0 local, 1 serial or 2 telnet");
  facts.Handle = in.Number(2, -1, kMax32, "the comm handle: a descriptor, or -1");
  int32_t baud = in.Number(3, 0, kMax32, "the baud rate: a whole number, 0 or more");
  // Lines 4 and 5 (the BBS and the user's record) are not used; a BBS may
  // write anything there.
  in.Required(4, "the BBS's name and version");
  in.Required(5, "the user's record number");
  std::string_view real = in.Required(6, "the caller's real name");
  std::string_view alias = in.Required(7, "the caller's alias");
  if (Name(alias, real, names).empty())
    in.Fail(7, "the caller's alias or real name", LineReader::Shown::Nothing);
  facts.SecurityLevel = static_cast<int16_t>(
      in.Number(8, 0, std::numeric_limits<int16_t>::max(), "the security level: 0 to 32767"));
  int32_t left = in.Number(9, 0, kMax32, "the time left: a whole number, 0 or more");
  int32_t emulation = in.Number(10, 0, 4, "the emulation: 0 ASCII, 1-4 ANSI and beyond");
  if (in.Has(11) && !in.Text(11).empty())
    facts.Node = in.Number(11, 1, 9999, "the node number: 1 to 9999");
  if (in.Problem()) return in.Problem();

  facts.CallerName = Name(alias, real, names);
  facts.CallerSpeed = baud == 0 ? kDoor32Speed : baud;
  facts.CallerHasAnsi = emulation != 0;
  facts.TimeWasSeconds =
      unit == TimeUnit::Seconds || (unit == TimeUnit::Auto && left > kMinutesPerDay);
  int32_t minutes = facts.TimeWasSeconds ? SecondsAsMinutes(left) : left;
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
      facts.Port = static_cast<int>(*n);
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
  if (Name(alias, real, names).empty())
    in.Fail(10, "the caller's name", LineReader::Shown::Nothing);
  facts.SecurityLevel = static_cast<int16_t>(
      in.Number(15, 0, std::numeric_limits<int16_t>::max(), "the security level: 0 to 32767"));
  int32_t minutes = in.Number(19, 0, kMax32, "the minutes left: a whole number, 0 or more");
  // GR is ANSI, and so is RIP (its terminals take ANSI too); NG and 7E (seven
  // bits, even parity) are plain text.
  constexpr const char* kGraphics = "GR, RIP, NG or 7E";
  std::string_view graphics = in.Required(20, kGraphics);
  bool ansi = EqualIgnoringCase(graphics, "GR") || EqualIgnoringCase(graphics, "RIP");
  if (!in.Problem() && !ansi && !EqualIgnoringCase(graphics, "NG") &&
      !EqualIgnoringCase(graphics, "7E"))
    in.Fail(20, kGraphics);
  if (in.Problem()) return in.Problem();

  facts.CallerName = Name(alias, real, names);
  facts.CallerHasAnsi = ansi;
  facts.TimeLimitMinutes =
      static_cast<int16_t>(std::min<int32_t>(minutes, std::numeric_limits<int16_t>::max()));
  return std::nullopt;
}
