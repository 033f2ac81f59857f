// Sweeps over the top-ten update: the door killed, and ENOSPC and EIO
// returned, at each of the update's writes, syncs, closes and renames in
// turn; the update on a disk that is really full; and 32 nodes entering the
// list at one moment, 20 times over. Each prints what it tried and what held.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <regex>

#include "core/sysop.h"
#include "platform/dos/dos_faults.h"
#include "topten/topten.h"
#include "topten/topten_fixture.h"

namespace {

using topten::Bulletin;
using topten::Entry;
using topten::Padded;

namespace fs = std::filesystem;

// A child's exit code and what it told the sysop, one line each.
// The visit's part in a child that ends within 10 seconds.
template <typename F>
topten::ChildRun InChild(F body) {
  return topten::RunTellingSysop(body, 10);
}

// The update's own calls, counted while the hook is set; at the chosen one
// the process is killed or the call fails.
enum class Fault { Count, Kill, NoSpace, IoError };
Fault g_fault = Fault::Count;
int g_calls = 0;
int g_fail_at = 0;

int SweepHook(DosSyscall call) {
  if (call == DosSyscall::Read) return 0;
  if (++g_calls != g_fail_at || g_fault == Fault::Count) return 0;
  switch (g_fault) {
    case Fault::Kill:
      raise(SIGKILL);
      return 0;
    case Fault::NoSpace:
      return ENOSPC;
    case Fault::IoError:
      return EIO;
    case Fault::Count:
      break;
  }
  return 0;
}

const char* FaultName(Fault f) {
  switch (f) {
    case Fault::Kill:
      return "SIGKILL";
    case Fault::NoSpace:
      return "ENOSPC";
    case Fault::IoError:
      return "EIO";
    case Fault::Count:
      break;
  }
  return "none";
}

const std::string kOldPlain = Bulletin(Padded({Entry(60, "OLD ONE"), Entry(30, "OLD TWO")}));
const std::string kOldColour = "\x1b[31;40;1mOLD COLOUR\x1b[0;40m\r\n";
const std::string kNewPlain =
    Bulletin(Padded({Entry(100, "SWEPT CALLER"), Entry(60, "OLD ONE"), Entry(30, "OLD TWO")}));

// A colour bulletin is whole when each of its twelve lines wraps the plain
// line of the same list in a colour.
bool ColourWraps(const std::string& colour, const std::string& plain) {
  bool colour_complete = false, plain_complete = false;
  std::vector<std::string> lines = topten::CrLfLines(colour, colour_complete);
  std::vector<std::string> texts = topten::CrLfLines(plain, plain_complete);
  if (!colour_complete || lines.size() != 12 || texts.size() != 12) return false;
  static const std::regex wrapped("\x1b\\[3[1-6];40;1m([^\x1b]*)\x1b\\[0;40m");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, wrapped) || m[1].str() != texts[i]) return false;
  }
  return true;
}

class TopTenSweeps : public TopTenTest {
 protected:
  static int Enter(const char* name, int16_t right, int16_t wrong) {
    DoorState.CallerName = name;
    DoorState.RightCount = right;
    DoorState.WrongCount = wrong;
    PushKeysAt(ClockMonotonicMs() + 1000, "\r");  // after the prompt has dropped type-ahead
    EnterTopTen();
    return 0;
  }

  static void WriteOldBulletins() {
    for (const std::string& n : FolderNames()) fs::remove_all(n);
    fixture::WriteBytes("ZORBELIX.TOP", kOldPlain);
    fixture::WriteBytes("ZORBELIX.CLR", kOldColour);
  }
};

TEST_F(TopTenSweeps, KilledOrFailingAtEachCallTheBulletinsAreOldOrNew) {
  WriteOldBulletins();
  topten::ChildRun counted = InChild([] {
    g_fault = Fault::Count;
    SetDosFaultHook(SweepHook);
    Enter("Swept Caller", 20, 0);
    return g_calls;
  });
  int calls = counted.Code;
  ASSERT_GT(calls, 10) << "the update's writes, syncs, closes and renames";
  ASSERT_LT(calls, 99);
  ASSERT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), kNewPlain);

  std::map<std::string, int> held;  // what each run ended with, by fault
  for (Fault fault : {Fault::Kill, Fault::NoSpace, Fault::IoError}) {
    for (int at = 1; at <= calls; ++at) {
      SCOPED_TRACE(std::string(FaultName(fault)) + " at call " + std::to_string(at));
      WriteOldBulletins();
      topten::ChildRun run = InChild([&] {
        g_fault = fault;
        g_fail_at = at;
        SetDosFaultHook(SweepHook);
        return Enter("Swept Caller", 20, 0);
      });
      if (fault == Fault::Kill)
        EXPECT_EQ(run.Code, 128 + SIGKILL);
      else
        EXPECT_EQ(run.Code, 0) << "the visit ends as it would have";
      std::string plain = fixture::ReadBytes("ZORBELIX.TOP");
      std::string colour = fixture::ReadBytes("ZORBELIX.CLR");
      bool plain_new = plain == kNewPlain;
      bool colour_new = ColourWraps(colour, kNewPlain);
      EXPECT_TRUE(plain_new || plain == kOldPlain) << "torn plain bulletin:\n" << plain;
      EXPECT_TRUE(colour_new || colour == kOldColour) << "torn colour bulletin:\n" << colour;
      EXPECT_FALSE(colour_new && !plain_new) << "the colour bulletin ran ahead";
      if (fault != Fault::Kill && !plain_new) {
        EXPECT_NE(run.Told.find("is not saved"), std::string::npos) << run.Told;
      }
      if (fault != Fault::Kill && plain_new && !colour_new) {
        EXPECT_NE(run.Told.find("colour bulletin"), std::string::npos) << run.Told;
      }
      held[std::string(FaultName(fault)) + (plain_new ? ": plain new" : ": plain old") +
           (colour_new ? ", colour new" : ", colour old")]++;

      // The next visit finds whole bulletins, enters, and leaves no
      // temporary file behind.
      topten::ChildRun next = InChild([] { return Enter("Next Visit", 19, 1); });
      EXPECT_EQ(next.Code, 0);
      EXPECT_EQ(FolderNames(),
                (std::vector<std::string>{"ZORBELIX.CLR", "ZORBELIX.LCK", "ZORBELIX.TOP"}));
      EXPECT_NE(fixture::ReadBytes("ZORBELIX.TOP").find("NEXT VISIT"), std::string::npos);
      EXPECT_EQ(next.Told, "");
    }
  }
  std::printf(
      "Top-ten update: %d writes, syncs, closes and renames; each killed (SIGKILL) and "
      "failed (ENOSPC, EIO) in turn, %d runs:\n",
      calls, 3 * calls);
  for (const auto& [what, count] : held) std::printf("  %-38s %3d runs\n", what.c_str(), count);
  std::printf(
      "  never torn, empty or missing; every next visit saved its entry and left no "
      "temporary file\n");
}

// A disk with no room at all: a small tmpfs of its own where this process
// may mount one (in a mount namespace of its own), else every write refused
// with ENOSPC through the seam.
TEST_F(TopTenSweeps, OnADiskThatIsFullTheOldBulletinsStay) {
  fs::create_directory("disk");
  std::string disk = fs::absolute("disk");
  topten::ChildRun run = InChild([&] {
    bool mounted = unshare(CLONE_NEWNS) == 0 &&
                   mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount("zorbelix-full", disk.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (chdir(disk.c_str()) != 0) return 90;
    WriteOldBulletins();
    if (mounted) {
      // Fill what room is left.
      FILE* filler = std::fopen("FILLER", "wb");
      char block[512] = {};
      while (filler != nullptr && std::fwrite(block, 1, sizeof block, filler) == sizeof block &&
             std::fflush(filler) == 0) {
      }
      if (filler != nullptr) std::fclose(filler);
    } else {
      g_fault = Fault::NoSpace;
      g_fail_at = -1;
      SetDosFaultHook([](DosSyscall call) { return call == DosSyscall::Write ? ENOSPC : 0; });
    }
    std::printf("Full disk: %s\n", mounted ? "a 64 KiB tmpfs, filled to the last block"
                                           : "no tmpfs may be mounted here: ENOSPC on every write");
    Enter("Full Disk", 20, 0);
    int result = 0;
    if (fixture::ReadBytes("ZORBELIX.TOP") != kOldPlain) result |= 1;
    if (fixture::ReadBytes("ZORBELIX.CLR") != kOldColour) result |= 2;
    std::vector<std::string> names = FolderNames();
    names.erase(std::remove(names.begin(), names.end(), "FILLER"), names.end());
    if (names != std::vector<std::string>{"ZORBELIX.CLR", "ZORBELIX.LCK", "ZORBELIX.TOP"})
      result |= 4;
    if (SysopLines().empty() || SysopLines()[0].find("disk full (39)") == std::string::npos)
      result |= 8;
    std::printf("  old bulletins kept: %s; nothing left behind: %s; the sysop told: %s\n",
                (result & 3) == 0 ? "yes" : "NO", (result & 4) == 0 ? "yes" : "NO",
                (result & 8) == 0 ? "yes" : "NO");
    // With room again, the next visit saves its entry.
    fs::remove("FILLER");
    SetDosFaultHook(nullptr);
    ResetSysop();
    Enter("Room Again", 20, 0);
    if (fixture::ReadBytes("ZORBELIX.TOP").find("ROOM AGAIN") == std::string::npos) result |= 16;
    return result;
  });
  EXPECT_EQ(run.Code, 0) << "1, 2: a bulletin changed; 4: a file left behind; 8: the sysop was "
                            "not told; 16: no entry once there was room\n"
                         << run.Told;
}

// 32 nodes finish at one moment, each with its own score: the list ends as
// the best ten of the old list and the 32 new entries, in the list's order
// (a newcomer below an old entry of the same percentage), and no node is
// left waiting for the lock or told that its entry is lost.
TEST_F(TopTenSweeps, ThirtyTwoNodesEnteringAtOnceKeepExactlyTheBestTen) {
  constexpr int kNodes = 32;
  constexpr int kRounds = 20;
  std::mt19937 random(2026);
  int entries_checked = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (const std::string& n : FolderNames()) fs::remove_all(n);
    // The old list, as a sorted bulletin; percentages may repeat.
    std::vector<int> old_scores;
    for (int i = 0; i < TopTenSize; ++i) old_scores.push_back(1 + static_cast<int>(random() % 100));
    std::sort(old_scores.rbegin(), old_scores.rend());
    std::vector<std::pair<int, std::string>> ranked;  // old first, in order
    for (int i = 0; i < TopTenSize; ++i)
      ranked.push_back({old_scores[i], Entry(old_scores[i], "OLD " + std::to_string(i))});
    std::vector<std::string> old_lines;
    for (auto& r : ranked) old_lines.push_back(r.second);
    fixture::WriteBytes("ZORBELIX.TOP", Bulletin(old_lines));
    // 32 different new percentages.
    std::vector<int> pool;
    for (int p = 1; p <= 100; ++p) pool.push_back(p);
    std::shuffle(pool.begin(), pool.end(), random);
    std::vector<int> new_scores(pool.begin(), pool.begin() + kNodes);

    std::vector<int> codes = RunTogether(
        kNodes,
        [](int) {
          alarm(20);
          PushKeysAt(ClockMonotonicMs() + 1000, "N");  // after the prompt has dropped type-ahead
          ShowTopTen(ReviewMode::BeforeGame);
        },
        [&](int n) {
          std::string name = "NODE " + std::to_string(n);
          Enter(name.c_str(), static_cast<int16_t>(new_scores[n]),
                static_cast<int16_t>(100 - new_scores[n]));
          return SysopLines().empty() ? 0 : 93;
        });
    EXPECT_EQ(codes, std::vector<int>(kNodes, 0)) << "a node was stuck or lost its entry";

    for (int n = 0; n < kNodes; ++n)
      ranked.push_back({new_scores[n], Entry(new_scores[n], "NODE " + std::to_string(n))});
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> best;
    for (int i = 0; i < TopTenSize; ++i) best.push_back(ranked[i].second);
    EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), Bulletin(best));
    EXPECT_TRUE(ColourWraps(fixture::ReadBytes("ZORBELIX.CLR"), Bulletin(best)));
    entries_checked += TopTenSize;
  }
  std::printf(
      "Racing nodes: %d rounds of %d door processes released at one barrier; every "
      "node ended without waiting out the lock, and each round's bulletin held exactly "
      "the best ten (%d entries checked)\n",
      kRounds, kNodes, entries_checked);
}

}  // namespace
