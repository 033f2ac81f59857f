// Shared pieces of the top-ten tests: the door with its bulletins in the
// current folder, bulletin texts, and real processes for the multi-node cases.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/sysop.h"
#include "door_fixture.h"
#include "platform/runtime/events.h"
#include "sharedfile/sharedfile.h"
#include "topten/bulletin_lock.h"
#include "topten/topten.h"

namespace topten {

// An entry line as a bulletin holds it.
inline std::string Entry(int percentage, const std::string& name,
                         const std::string& date = "12-22-26") {
  std::string number = std::to_string(percentage);
  return std::string(3 - number.size(), ' ') + number + "% " + std::string(30 - name.size(), '.') +
         name + ".." + date;
}

// A plain bulletin: the two heading lines, then the entries, each with CR LF.
inline std::string Bulletin(const std::vector<std::string>& entries) {
  std::string out = std::string(fixture::DefaultHeader) + "\r\n" + ReviewTitle + "\r\n";
  for (const std::string& e : entries) out += e + "\r\n";
  return out;
}

// `entries` followed by placeholders up to ten.
inline std::vector<std::string> Padded(std::vector<std::string> entries) {
  while (entries.size() < TopTenSize) entries.push_back(PlaceholderEntry);
  return entries;
}

// The lines of a text, each of which must end in CR LF; `complete` is false
// when the text does not end in one.
inline std::vector<std::string> CrLfLines(const std::string& text, bool& complete) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (;;) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  complete = at == text.size();
  return lines;
}

inline void SetList(const std::vector<std::pair<int, std::string>>& entries) {
  for (int i = 1; i <= TopTenSize; ++i) {
    bool given = static_cast<std::size_t>(i) <= entries.size();
    TopTenList.Lines[i] = given ? PString(entries[i - 1].second) : PString(PlaceholderEntry);
    TopTenList.Percentages[i] = given ? static_cast<uint8_t>(entries[i - 1].first) : 0;
  }
}

inline std::vector<std::string> ListLines() {
  std::vector<std::string> lines;
  for (int i = 1; i <= TopTenSize; ++i) lines.push_back(TopTenList.Lines[i].str());
  return lines;
}

// A visit's part run in a child process: how it ended (100 + the code when it
// halts) and the lines it told the sysop, each ended by a line feed.
struct ChildRun {
  int Code = -1;
  std::string Told;
};

// Runs `body` in a child that ends within `seconds` (a hang, such as a spin
// in a create, fails the test instead of stalling it), the lines it told the
// sysop carried back.
template <typename F>
ChildRun RunTellingSysop(F body, unsigned seconds) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  pid_t pid = StartChild([&] {
    close(pipe_fds[0]);
    alarm(seconds);
    int code = 0;
    try {
      code = body();
    } catch (const HaltException& e) {
      code = 100 + e.Code;
    }
    std::string told;
    for (const std::string& line : SysopLines()) told += line + "\n";
    (void)!write(pipe_fds[1], told.data(), told.size());
    return code;
  });
  close(pipe_fds[1]);
  ChildRun run;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
    run.Told.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  run.Code = WaitForChild(pid);
  return run;
}

}  // namespace topten

// The door as program control sets it up without a display path, with the
// text window above the status line.
class TopTenTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    DoorState.HeaderLine = fixture::DefaultHeader;
    DoorState.DisplayPathGiven = false;
    DoorState.DisplayBase = BulletinBase;
    DoorState.BulletinExtension = PlainBulletinExtension;
    AssignShared(TopTenText, PlainBulletinName());
    ConsoleWindow(1, 1, 80, 24);
  }

  // The first screen row that holds `text`, or 0.
  static int RowWith(const std::string& text) {
    for (int r = 1; r <= ScreenRows; ++r)
      if (TrimmedRow(r).find(text) != std::string::npos) return r;
    return 0;
  }

  // The ten rows below the review title on screen.
  static std::vector<std::string> ShownList() {
    std::vector<std::string> rows;
    int title = RowWith(ReviewTitle);
    for (int r = title + 1; title > 0 && r <= title + TopTenSize; ++r)
      rows.push_back(TrimmedRow(r));
    return rows;
  }
};
