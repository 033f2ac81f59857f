#include "platform/config/settings.h"

#include <fcntl.h>
#include <ini.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "platform/runtime/host_file.h"

extern char** environ;

namespace {
constexpr const char* kPrefix = "ZORBELIX_";
constexpr const char* kConfigVariable = "ZORBELIX_CONFIG";

std::vector<SettingRow> g_rows;
std::map<std::string, SettingOrigin> g_origins;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

const SettingRow* Find(const std::string& name) {
  for (const SettingRow& row : g_rows)
    if (row.Name == name) return &row;
  return nullptr;
}

// The row a file's section and key name; nullptr for none.
const SettingRow* FindByPlace(const std::string& section, const std::string& key) {
  for (const SettingRow& row : g_rows) {
    FilePlace place = FilePlaceOf(row.Name);
    bool drive = place.Section == "drives";
    if (Lower(section) == place.Section &&
        (drive ? Lower(key) == Lower(place.Key) : Lower(key) == place.Key))
      return &row;
  }
  return nullptr;
}

struct FileValue {
  std::string Value;
  int Line;
};

struct FileRead {
  std::string Path;
  FILE* File = nullptr;
  int Line = 0;
  std::map<std::string, FileValue> Values;  // by setting name
  std::vector<std::string>* Errors = nullptr;
};

// One line of the file at a time, whatever its length: libinih reads a line
// longer than its buffer as several, which would take a value cut short or
// name lines the file does not have. Such a line is an error of its own and
// is handed on blank.
char* ReadLine(char* buffer, int size, void* stream) {
  auto* read = static_cast<FileRead*>(stream);
  int c = std::getc(read->File);
  if (c == EOF) return nullptr;
  ++read->Line;
  std::string line;
  for (; c != EOF && c != '\n'; c = std::getc(read->File)) line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::size_t most = static_cast<std::size_t>(size - 1);
  if (line.size() > most) {
    read->Errors->push_back(read->Path + ":" + std::to_string(read->Line) +
                            ": the line is longer than " + std::to_string(most) + " characters");
    line.clear();
  }
  line.copy(buffer, line.size());
  buffer[line.size()] = '\0';
  return buffer;
}

int OnFileValue(void* user, const char* section, const char* key, const char* value) {
  auto* read = static_cast<FileRead*>(user);
  std::string where = read->Path + ":" + std::to_string(read->Line) + ": ";
  const SettingRow* row = FindByPlace(section, key);
  if (!row) {
    read->Errors->push_back(where + "[" + section + "] " + key + " is not a setting");
    return 1;
  }
  read->Values[row->Name] = {value, read->Line};
  return 1;
}

// Reads the file's values; a file that cannot be read or parsed is an error.
void ReadConfigFile(FileRead& read) {
  std::string not_a_file;
  int fd = OpenHostFile(read.Path, O_RDONLY, 0, DevicesToo::No, not_a_file);
  read.File = fd < 0 ? nullptr : fdopen(fd, "r");
  if (!read.File) {
    if (fd >= 0) close(fd);
    read.Errors->push_back(read.Path + ": the config file cannot be read" +
                           (not_a_file.empty() ? std::string() : ": " + not_a_file));
    return;
  }
  ini_allow_multiline = false;
  int bad_line = ini_parse_stream(ReadLine, &read, OnFileValue, &read);
  std::fclose(read.File);
  if (bad_line > 0)
    read.Errors->push_back(read.Path + ":" + std::to_string(bad_line) +
                           ": not a [section] or a key = value line");
}

std::map<std::string, std::string> EnvironmentValues(const std::vector<std::string>* given) {
  std::vector<std::string> own;
  if (!given) {
    for (char** e = environ; e && *e; ++e) own.emplace_back(*e);
    given = &own;
  }
  std::map<std::string, std::string> values;
  for (const std::string& entry : *given) {
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos || entry.compare(0, std::string(kPrefix).size(), kPrefix) != 0)
      continue;
    values[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return values;
}

std::string SourceText(const SettingOrigin& origin) {
  switch (origin.Source) {
    case SettingSource::CommandLine:
      return "command line";
    case SettingSource::Environment:
      return "environment";
    case SettingSource::File:
      return origin.File + ":" + std::to_string(origin.Line);
    case SettingSource::Default:
      break;
  }
  return "default";
}

std::string FileText(const std::string& name) {
  FilePlace place = FilePlaceOf(name);
  return "[" + place.Section + "] " + place.Key;
}
}  // namespace

void RegisterSetting(SettingRow row) {
  for (SettingRow& existing : g_rows) {
    if (existing.Name == row.Name) {
      existing = std::move(row);
      return;
    }
  }
  g_rows.push_back(std::move(row));
}

const std::vector<SettingRow>& SettingRows() { return g_rows; }

// Read by hand, not with a regular expression: each key of the file is looked
// up through every row's place.
FilePlace FilePlaceOf(const std::string& name) {
  std::string_view key = name;
  bool prefixed = key.starts_with(kPrefix);
  if (prefixed) key.remove_prefix(std::string_view(kPrefix).size());
  // ZORBELIX_COMn and ZORBELIX_COMn_UART.
  if (prefixed && key.starts_with("COM")) {
    std::string_view rest = key.substr(3);
    std::string_view number = rest.substr(0, rest.find_first_not_of("0123456789"));
    std::string_view tail = rest.substr(number.size());
    if (!number.empty() && (tail.empty() || tail == "_UART"))
      return {"com" + std::string(number), tail.empty() ? "line" : "uart"};
  }
  // ZORBELIX_DRIVE_A to ZORBELIX_DRIVE_Z.
  if (prefixed && key.size() == 7 && key.starts_with("DRIVE_") && key[6] >= 'A' && key[6] <= 'Z')
    return {"drives", std::string(1, key[6])};
  // A row of its own section: ZORBELIX_LEAGUE_TAG is [league] tag.
  if (const SettingRow* row = Find(name); row && !row->Section.empty()) {
    std::string section = Lower(row->Section);
    std::string lower = Lower(std::string(key));
    if (lower.compare(0, section.size() + 1, section + "_") == 0)
      return {section, lower.substr(section.size() + 1)};
  }
  return {"door", Lower(std::string(key))};
}

SettingsResult LoadSettings(const SettingsInput& input) {
  SettingsResult result;
  g_origins.clear();
  std::map<std::string, std::string> environment = EnvironmentValues(input.Environment);

  std::optional<std::string> path = input.ConfigFile;
  // An empty ZORBELIX_CONFIG names no file, as an unset one.
  if (!path && !environment[kConfigVariable].empty()) path = environment[kConfigVariable];
  if (!path && access(input.DefaultFile.c_str(), F_OK) == 0) path = input.DefaultFile;
  FileRead file;
  file.Errors = &result.Errors;
  if (path) {
    file.Path = *path;
    result.ConfigFile = *path;
    ReadConfigFile(file);
  }

  for (const auto& [name, value] : environment) {
    if (name != kConfigVariable && !Find(name))
      result.Warnings.push_back(name + " is not a setting of this door; it is ignored.");
  }
  std::map<std::string, std::string> command_line(input.CommandLine.begin(),
                                                  input.CommandLine.end());

  for (const SettingRow& row : g_rows) {
    SettingOrigin origin;
    if (auto c = command_line.find(row.Name); c != command_line.end()) {
      origin = {SettingSource::CommandLine, c->second, "", 0};
    } else if (auto e = environment.find(row.Name); e != environment.end()) {
      origin = {SettingSource::Environment, e->second, "", 0};
    } else if (auto f = file.Values.find(row.Name); f != file.Values.end()) {
      origin = {SettingSource::File, f->second.Value, file.Path, f->second.Line};
    } else {
      origin = {SettingSource::Default, row.Default, "", 0};
    }
    // A default is what the floor's reset left; only a given value is taken.
    std::string why;
    if (origin.Source != SettingSource::Default) why = row.Apply(origin.Value);
    if (!why.empty()) {
      switch (origin.Source) {
        case SettingSource::File:
          result.Errors.push_back(origin.File + ":" + std::to_string(origin.Line) + ": " +
                                  FileText(row.Name) + " = " + origin.Value + ": " + why);
          break;
        case SettingSource::Environment:
          if (row.OnBadValue == BadValue::Warning) {
            result.Warnings.push_back(row.Name + "=" + origin.Value + " is not understood (" + why +
                                      "); using the default.");
            origin = {SettingSource::Default, row.Default, "", 0};
            break;
          }
          [[fallthrough]];
        default:
          result.Errors.push_back(row.Name + "=" + origin.Value + " cannot be used: " + why + ".");
      }
    }
    g_origins[row.Name] = origin;
  }
  return result;
}

const SettingOrigin& OriginOf(const std::string& name) {
  static const SettingOrigin none;
  auto it = g_origins.find(name);
  return it == g_origins.end() ? none : it->second;
}

void PrintSettingsInForce(std::ostream& out) {
  for (const SettingRow& row : g_rows) {
    const SettingOrigin& origin = OriginOf(row.Name);
    if (origin.Source == SettingSource::Default && origin.Value.empty() && row.HiddenWhenUnset)
      continue;
    out << row.Name << "=" << origin.Value << "  (" << SourceText(origin) << ")\n";
  }
}

void PrintSettingsHelp(std::ostream& out) {
  std::set<std::string> shown;
  std::string line = " ";
  for (const SettingRow& row : g_rows) {
    std::string label = row.Group.empty() ? row.Name : row.Group;
    if (!shown.insert(label).second) continue;
    if (line.size() > 1) line += ",";
    std::string item = " " + label + (row.Default.empty() ? "" : " (" + row.Default + ")");
    if (line.size() + item.size() > 78) {
      out << line << "\n";
      line = " ";
    }
    line += item;
  }
  if (line.size() > 1) out << line << "\n";
}

std::string SettingsMarkdownTable() {
  std::ostringstream out;
  out << "| Variable | In the config file | Meaning | Default |\n|---|---|---|---|\n";
  std::set<std::string> shown;
  for (const SettingRow& row : g_rows) {
    std::string label = row.Group.empty() ? row.Name : row.Group;
    if (!shown.insert(label).second) continue;
    FilePlace place = FilePlaceOf(row.Name);
    std::string file =
        "`" + (row.Group.empty() ? "[" + place.Section + "] " + place.Key : row.GroupPlace) + "`";
    out << "| `" << label << "` | " << file << " | " << row.Help << " | "
        << (row.Default.empty() ? "none" : "`" + row.Default + "`") << " |\n";
  }
  return out.str();
}

void ResetSettings() {
  g_rows.clear();
  g_origins.clear();
}
