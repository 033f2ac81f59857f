// A caller who is lost after any byte of a whole visit. The door plays one
// game with a top-ten entry to a script on COM1; at each cut point k (every
// byte of the first screen, of the top-ten entry and of the closing lines,
// and a fixed sample of the questions between) the visit forks, and the
// child carries on with the carrier gone right after byte k. Each child
// works on copies of its files, so the visit and the children never meet;
// what each child ended with is judged once the whole visit is known.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_fixture.h"
#include "door_fixture.h"
#include "platform/line/scripted_line.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic.h"
#include "platform/runtime/events.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAnsiPrompt = "Do you want ANSI/GRAPHICS? [y/n] ";
constexpr std::string_view kAnswerPrompt = "Enter Answer: [1,2,3,4,<Q>uit to TORVANEX]? ";
constexpr std::string_view kEnterPrompt = "Press your ENTER key to continue ";
constexpr std::string_view kColourOff = "\x1b[00;40m";
constexpr int kRightAnswers = 20;
// Cut points drawn from the questions between the first screen and the entry.
constexpr int kQuestionSample = 96;
// Children running beside the visit at one time.
constexpr int kChildrenAtOnce = 4;
// A child that has not ended by then hangs: a guard, not a measure.
constexpr unsigned kChildAlarmSeconds = 10;

const char* const kOldPlain =
    ">>>>>> QUIBBLEMORE FOR TORVANEX BBS <<<<<<\r\n"
    "             - Top Ten Review -\r\n"
    " 90% ..........................OLD ONE..12-21-26\r\n"
    " 10% ..........................OLD TWO..12-21-26\r\n";
const char* const kOldColour = "\x1b[31;40;1mOLD COLOUR\x1b[0;40m\r\n";

// What a program that finds COM1 sees of it: the UART's set-up, the 8259s'
// masks, the vector and the interrupt flag, as text. `dtr` is what the door
// leaves raised for the BBS.
std::string HardwareText(uint8_t dtr = 0) {
  Uart& u = ComUart(1);
  char text[160];
  std::snprintf(text, sizeof text,
                "divisor %u LCR %02X MCR %02X IER %02X masks %02X/%02X vector %p IF %d",
                u.Divisor(), u.LineControl(), u.ModemControl() | dtr, u.InterruptEnable(),
                Machine().Pics().Mask(0), Machine().Pics().Mask(1),
                reinterpret_cast<void*>(GetInterruptVector(0x0C)), InterruptsEnabled());
  return text;
}

// The colour bulletin gives each line a colour of its own at random; two
// such files hold the same list when they differ in nothing else.
std::string WithoutColours(std::string text) {
  for (std::size_t at = text.find("\x1b[3"); at != std::string::npos;
       at = text.find("\x1b[3", at + 1))
    if (at + 3 < text.size()) text[at + 3] = '?';
  return text;
}

// Gives this process open file descriptions of its own for the files it has
// open, at the same offsets, so that its reads no longer move the parent's.
void OwnOpenFiles() {
  std::vector<int> fds;
  for (const auto& e : fs::directory_iterator("/proc/self/fd"))
    fds.push_back(std::stoi(e.path().filename().string()));
  for (int fd : fds) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    char path[PATH_MAX];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    if (n <= 0) continue;
    path[n] = '\0';
    int flags = fcntl(fd, F_GETFL);
    off_t at = lseek(fd, 0, SEEK_CUR);
    int again = open(path, flags & (O_ACCMODE | O_APPEND));
    struct stat st_again {};
    if (again < 0) continue;
    // A name that leads elsewhere now (a file renamed over it) is left alone.
    if (fstat(again, &st_again) != 0 || st_again.st_ino != st.st_ino ||
        st_again.st_dev != st.st_dev) {
      close(again);
      continue;
    }
    lseek(again, at, SEEK_SET);
    int fd_flags = fcntl(fd, F_GETFD);
    dup2(again, fd);
    fcntl(fd, F_SETFD, fd_flags);
    close(again);
  }
}

// Moves this process into a copy of its folder; its name, or empty.
std::string WorkOnACopy() {
  std::string copy = "/tmp/zorbelix-cut-XXXXXX";
  if (mkdtemp(copy.data()) == nullptr) return "";
  std::error_code error;
  for (const auto& e : fs::directory_iterator("."))
    if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(copy) / e.path().filename(), error);
  fs::current_path(copy, error);
  return error ? "" : copy;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) _exit(96);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string ReadAll(int fd) {
  std::string all;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
  return all;
}

// What a child ended with.
struct Outcome {
  int ExitCode = -1;
  std::string Hardware;
  std::string After;  // what the caller got after the cut
  std::string Plain, Colour;
  std::string Names;  // the folder's names, one per line
};

std::string Field(std::string_view text) {
  return std::to_string(text.size()) + ":" + std::string(text);
}

std::string Encode(const Outcome& o) {
  return Field(std::to_string(o.ExitCode)) + Field(o.Hardware) + Field(o.After) + Field(o.Plain) +
         Field(o.Colour) + Field(o.Names);
}

bool Decode(std::string_view text, Outcome& o) {
  std::vector<std::string> fields;
  while (!text.empty()) {
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    std::size_t size = std::stoul(std::string(text.substr(0, colon)));
    if (colon + 1 + size > text.size()) return false;
    fields.emplace_back(text.substr(colon + 1, size));
    text.remove_prefix(colon + 1 + size);
  }
  if (fields.size() != 6) return false;
  o = {std::stoi(fields[0]), fields[1], fields[2], fields[3], fields[4], fields[5]};
  return true;
}

class CarrierDropSweep : public DoorRunFixture {
 protected:
  struct Child {
    long Cut;
    pid_t Pid;
    int Report;          // read end of the child's pipe
    std::string Folder;  // its copy of the files
  };

  // The whole visit, with a child split off at each cut point.
  int Visit(const std::set<long>& cuts) {
    cuts_ = cuts;
    ScriptedLine caller;
    caller_ = &caller;
    // Unpaced, each byte reaches the caller as the door writes it to the
    // UART, so the carrier goes right after byte k of the door's output.
    AttachLine(1, &caller, Pacing::Unpaced);
    int answers = 0;
    caller.OnSent([&](uint8_t c) {
      sent_ += static_cast<char>(c);
      if (child_) return;
      std::string_view s(sent_);
      // The caller answers what it reads a second later: colour, twenty
      // right answers, Q, Enter.
      int64_t later = ClockMonotonicMs() + 1000;
      if (s.ends_with(kAnsiPrompt)) caller.QueueBytesAt(later, "y");
      if (s.ends_with(std::string(kAnswerPrompt) + std::string(kColourOff)))
        caller.QueueBytesAt(later, ++answers > kRightAnswers ? "q" : "1");
      if (s.ends_with(std::string(kEnterPrompt) + std::string(kColourOff)))
        caller.QueueBytesAt(later, "\r");
      if (cuts_.count(static_cast<long>(sent_.size()))) SplitOff();
    });
    if (cuts_.count(0)) SplitOff();
    int code = RunDoor({"/D30"});
    if (child_) Report(code);
    AttachLine(1, nullptr);
    caller_ = nullptr;
    while (!running_.empty()) Reap();
    return code;
  }

  // The child drops the carrier and goes on as the door would; the visit
  // goes on once the child has its own files.
  void SplitOff() {
    while (static_cast<int>(running_.size()) >= kChildrenAtOnce) Reap();
    int report[2], ready[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(kChildAlarmSeconds);
      close(report[0]);
      close(ready[0]);
      OwnOpenFiles();
      std::string folder = WorkOnACopy();
      WriteAll(ready[1], folder);
      if (folder.empty()) _exit(95);
      close(ready[1]);
      child_ = true;
      cut_ = sent_.size();
      report_ = report[1];
      caller_->SetCarrier(false);
      return;
    }
    close(report[1]);
    close(ready[1]);
    // Once the child has said where its copy is, it has its own files.
    std::string folder = ReadAll(ready[0]);
    close(ready[0]);
    running_.push_back({static_cast<long>(sent_.size()), pid, report[0], folder});
  }

  // In the child: what it ended with goes to the visit, and the child ends.
  [[noreturn]] void Report(int code) {
    Outcome o;
    o.ExitCode = code;
    o.Hardware = HardwareText();
    o.After = sent_.substr(cut_);
    o.Plain = fixture::ReadBytes("ZORBELIX.TOP");
    o.Colour = fixture::ReadBytes("ZORBELIX.CLR");
    for (const std::string& name : FolderNames()) o.Names += name + "\n";
    WriteAll(report_, Encode(o));
    close(report_);
    _exit(0);
  }

  void Reap() {
    Child c = running_.front();
    running_.erase(running_.begin());
    std::string report = ReadAll(c.Report);
    close(c.Report);
    int status = 0;
    waitpid(c.Pid, &status, 0);
    std::error_code ignored;
    if (!c.Folder.empty()) fs::remove_all(c.Folder, ignored);
    Outcome o;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !Decode(report, o))
      o.ExitCode = -1000 - (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    outcomes_[c.Cut] = o;
  }

  std::set<long> cuts_;
  ScriptedLine* caller_ = nullptr;
  std::string sent_;
  bool child_ = false;
  std::size_t cut_ = 0;  // in a child: the byte after which its carrier went
  int report_ = -1;
  std::vector<Child> running_;
  std::map<long, Outcome> outcomes_;
};

// Where each part of the visit ends in what the door sent: the first screen
// with the colour question, the questions, the top-ten entry up to its
// prompt, the closing lines.
struct Parts {
  long FirstScreen, Questions, Entry, Closing;
};

Parts PartsOf(const std::string& whole) {
  std::string answer = std::string(kAnswerPrompt) + std::string(kColourOff);
  std::string enter = std::string(kEnterPrompt) + std::string(kColourOff);
  std::size_t first = whole.find(kAnsiPrompt);
  std::size_t last_answer = whole.rfind(answer);
  std::size_t entry = whole.find(enter, last_answer);
  if (first == std::string::npos || last_answer == std::string::npos || entry == std::string::npos)
    return {-1, -1, -1, -1};
  return {static_cast<long>(first + kAnsiPrompt.size()),
          static_cast<long>(last_answer + answer.size()), static_cast<long>(entry + enter.size()),
          static_cast<long>(whole.size())};
}

TEST_F(CarrierDropSweep, EveryCutEndsWithZeroPutsThePortBackAndKeepsTheBulletinsOldOrNew) {
  // One record: whichever record the door starts at, every visit is the same.
  const auto set_up = [] {
    for (const std::string& name : FolderNames()) fs::remove(name);
    fixture::WriteQuestions({fixture::MakeQuestion("Which comes first?", "\\",
                                                   {"Alpha", "Beta", "Gamma", "Delta"}, '1')});
    fixture::WriteBytes(
        "QXDOORS.DAT",
        fixture::DropFile(
            {{2, "JANE ROE"}, {5, "2400"}, {6, "1"}, {11, "50"}, {14, "45"}, {20, "19200"}}));
    fixture::WriteBytes("ZORBELIX.TOP", kOldPlain);
    fixture::WriteBytes("ZORBELIX.CLR", kOldColour);
  };
  set_up();
  const std::vector<std::string> names_before = FolderNames();
  // The door hands the port back as it found it, with DTR raised so that
  // the BBS keeps the call.
  const std::string hardware = HardwareText(0x01);

  // A visit without a cut shows where its parts are and what it leaves.
  ASSERT_EQ(Visit({}), 0);
  const std::string whole = sent_;
  const std::string new_plain = fixture::ReadBytes("ZORBELIX.TOP");
  const std::string new_colour = fixture::ReadBytes("ZORBELIX.CLR");
  ASSERT_EQ(HardwareText(), hardware);
  const std::vector<std::string> names_after = FolderNames();
  ASSERT_NE(new_plain.find("100% ......................JANE ROE..12-22-26"), std::string::npos);
  ASSERT_NE(new_colour, kOldColour);
  const Parts parts = PartsOf(whole);
  ASSERT_GT(parts.FirstScreen, 0) << whole;

  std::set<long> cuts;
  for (long k = 0; k <= parts.FirstScreen; ++k) cuts.insert(k);
  for (long k = parts.Questions; k <= parts.Closing; ++k) cuts.insert(k);
  std::mt19937 random(13);
  std::uniform_int_distribution<long> between(parts.FirstScreen + 1, parts.Questions - 1);
  while (static_cast<long>(cuts.size()) <
         parts.FirstScreen + 1 + (parts.Closing - parts.Questions + 1) + kQuestionSample)
    cuts.insert(between(random));

  fixture::PowerOff();
  fixture::PowerOnReset();
  set_up();
  sent_.clear();
  ASSERT_EQ(Visit(cuts), 0);
  EXPECT_EQ(sent_, whole) << "the visit is the same every time";
  ASSERT_EQ(outcomes_.size(), cuts.size());

  // Judged against the visit without a cut.
  std::string names_old, names_new;
  for (const std::string& name : names_before) names_old += name + "\n";
  for (const std::string& name : names_after) names_new += name + "\n";
  const auto state = [](bool is_new, bool is_old) {
    return is_new ? "new" : is_old ? "old" : "torn";
  };
  int old_both = 0, new_plain_only = 0, new_both = 0, wrong = 0;
  for (const auto& [cut, o] : outcomes_) {
    bool plain_new = o.Plain == new_plain, plain_old = o.Plain == kOldPlain;
    bool colour_new = WithoutColours(o.Colour) == WithoutColours(new_colour);
    bool colour_old = o.Colour == kOldColour;
    std::string problems;
    if (o.ExitCode != 0) problems += "; exit code " + std::to_string(o.ExitCode);
    if (o.Hardware != hardware) problems += "; the port left as " + o.Hardware;
    if (!o.After.empty())
      problems += "; the caller got " + std::to_string(o.After.size()) + " bytes more";
    if (!(plain_new || plain_old) || !(colour_new || colour_old) || (colour_new && !plain_new))
      problems += std::string("; plain bulletin ") + state(plain_new, plain_old) +
                  ", colour bulletin " + state(colour_new, colour_old);
    if (o.Names != names_old && o.Names != names_new) problems += "; the folder holds\n" + o.Names;
    if (!problems.empty()) {
      if (++wrong <= 10) ADD_FAILURE() << "carrier lost after byte " << cut << problems;
      continue;
    }
    ++(plain_new ? (colour_new ? new_both : new_plain_only) : old_both);
  }
  EXPECT_EQ(wrong, 0);
  std::printf(
      "Carrier lost after each of %zu bytes of a %zu-byte visit: every byte of the first screen "
      "(0-%ld), of the top-ten entry (%ld-%ld) and of the closing lines (to %ld), and %d "
      "bytes of the questions between.\n"
      "Held at %zu of them: exit code 0, the port as found, not a byte after the cut, no "
      "temporary file left, the bulletins both old (%d), the plain one new and the colour one "
      "old (%d), both new (%d).\n",
      cuts.size(), whole.size(), parts.FirstScreen, parts.Questions, parts.Entry, parts.Closing,
      kQuestionSample, outcomes_.size() - wrong, old_both, new_plain_only, new_both);
}

}  // namespace
