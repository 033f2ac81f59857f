// What a sysop's bulletins meet on a real system: links and folders where
// files should be, read-only and unreadable bulletins, a lock another node
// keeps, a signal during the wait. Each case runs the update in a child
// process on real files; nothing may be lost, written elsewhere, or pass
// unreported.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/sysop.h"
#include "platform/config/config.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_faults.h"
#include "platform/runtime/events.h"
#include "topten/topten.h"
#include "topten/topten_fixture.h"

namespace {

using topten::Bulletin;
using topten::Entry;
using topten::Padded;

namespace fs = std::filesystem;

const std::string kOldPlain = Bulletin(Padded({Entry(60, "OLD")}));
const std::string kOldColour = "\x1b[31;40;1mOLD COLOUR\x1b[0;40m\r\n";
// What a caller with 20 right answers out of 20 makes of the old list.
const std::string kNewPlain = Bulletin(Padded({Entry(100, "NEW CALLER"), Entry(60, "OLD")}));

// The visit's part in a child that ends within 5 seconds.
template <typename F>
topten::ChildRun InChild(F body) {
  return topten::RunTellingSysop(body, 5);
}

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class TopTenSafety : public TopTenTest {
 protected:
  void SetUp() override {
    TopTenTest::SetUp();
    DoorState.CallerName = "New Caller";
    DoorState.RightCount = 20;
    DoorState.WrongCount = 0;
  }

  // The visit after the game: the entry, then the ENTER prompt.
  static int Enter() {
    PushKeysAt(ClockMonotonicMs() + 1000, "\r");  // after the prompt has dropped type-ahead
    EnterTopTen();
    return 0;
  }

  static void WriteOldBulletins() {
    fixture::WriteBytes("ZORBELIX.TOP", kOldPlain);
    fixture::WriteBytes("ZORBELIX.CLR", kOldColour);
  }
};

// Whatever stands at the lock's name, the door neither spins nor writes
// unlocked: it tells the sysop which file and why, and the visit goes on.
TEST_F(TopTenSafety, ALockFileThatCannotBeUsedIsToldAndNothingIsWritten) {
  struct Row {
    const char* name;
    void (*plant)();
    const char* error;
  } rows[] = {
      {"DanglingLink", [] { symlink("nowhere/ZORBELIX.LCK", "ZORBELIX.LCK"); },
       "access denied (5)"},
      {"LinkToAFileElsewhere",
       [] {
         fixture::WriteBytes("elsewhere.txt", "precious");
         symlink("elsewhere.txt", "ZORBELIX.LCK");
       },
       "access denied (5)"},
      {"Folder", [] { fs::create_directory("ZORBELIX.LCK"); }, "access denied (5)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::string& n : FolderNames()) fs::remove_all(n);
    WriteOldBulletins();
    row.plant();
    topten::ChildRun run = InChild(Enter);
    EXPECT_EQ(run.Code, 0) << "the visit goes on (a hang ends with SIGALRM, 142)";
    EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), kOldPlain);
    EXPECT_EQ(fixture::ReadBytes("ZORBELIX.CLR"), kOldColour);
    EXPECT_TRUE(Contains(run.Told, "NEW CALLER")) << run.Told;
    EXPECT_TRUE(Contains(run.Told, "ZORBELIX.LCK")) << run.Told;
    EXPECT_TRUE(Contains(run.Told, row.error)) << run.Told;
    if (Exists("elsewhere.txt")) {
      EXPECT_EQ(fixture::ReadBytes("elsewhere.txt"), "precious");
    }
  }
}

// A bulletin is written to a file the door has just made for it; whatever
// stood at the temporary names before is passed by (a link, which would
// lead the write outside the folder) or, being a stale file of a node that
// died while writing, removed.
TEST_F(TopTenSafety, TheTemporaryFileIsNewAndNeverALink) {
  struct Row {
    const char* name;
    bool link;
  } rows[] = {{"PlantedLink", true}, {"StaleFile", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::string& n : FolderNames()) fs::remove_all(n);
    fs::create_directory("outside");
    fixture::WriteBytes("outside/target.txt", "precious");
    WriteOldBulletins();
    if (row.link)
      symlink("outside/target.txt", "ZORBELIX.$$$");
    else
      fixture::WriteBytes("ZORBELIX.$$$", "half a bulle");
    topten::ChildRun run = InChild(Enter);
    ASSERT_EQ(run.Code, 0);
    EXPECT_EQ(fixture::ReadBytes("outside/target.txt"), "precious");
    EXPECT_FALSE(IsLink("ZORBELIX.TOP")) << "the planted link was renamed over the bulletin";
    EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), kNewPlain);
    std::vector<std::string> expected = {"ZORBELIX.CLR", "ZORBELIX.LCK", "ZORBELIX.TOP", "outside"};
    if (row.link) expected.insert(expected.begin(), "ZORBELIX.$$$");
    EXPECT_EQ(FolderNames(), expected);
    EXPECT_EQ(IsLink("ZORBELIX.$$$"), row.link) << "a link is left as it was";
    EXPECT_EQ(run.Told, "");
  }
}

// A read-only bulletin is refused as DOS refuses it: that bulletin and any
// written after it keep their contents, and the sysop hears of it. One that
// is replaced keeps its mode, owner and group.
TEST_F(TopTenSafety, ReadOnlyBulletinsAreRefusedAndReplacedOnesKeepTheirMode) {
  struct Row {
    const char* name;
    mode_t plain_mode, colour_mode;
    bool plain_new, colour_new;
    const char* told;  // a piece of what the sysop hears, or "" for nothing
  } rows[] = {
      {"PlainReadOnly", 0444, 0644, false, false, "ZORBELIX.TOP cannot be written: access denied"},
      {"ColourReadOnly", 0644, 0444, true, false, "ZORBELIX.CLR cannot be written: access denied"},
      {"ModesKept", 0640, 0604, true, true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::string& n : FolderNames()) fs::remove_all(n);
    WriteOldBulletins();
    chmod("ZORBELIX.TOP", row.plain_mode);
    chmod("ZORBELIX.CLR", row.colour_mode);
    // Root may hand the files to someone else; the door gives them back.
    bool root = geteuid() == 0;
    if (root) {
      ASSERT_EQ(chown("ZORBELIX.TOP", 1234, 2345), 0);
      ASSERT_EQ(chown("ZORBELIX.CLR", 1234, 2345), 0);
    }
    topten::ChildRun run = InChild(Enter);
    ASSERT_EQ(run.Code, 0);
    EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), row.plain_new ? kNewPlain : kOldPlain);
    EXPECT_EQ(fixture::ReadBytes("ZORBELIX.CLR") == kOldColour, !row.colour_new);
    for (auto [name, mode] :
         {std::pair{"ZORBELIX.TOP", row.plain_mode}, std::pair{"ZORBELIX.CLR", row.colour_mode}}) {
      struct stat st;
      ASSERT_EQ(stat(name, &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode) << name;
      if (root) {
        EXPECT_EQ(st.st_uid, 1234u) << name;
        EXPECT_EQ(st.st_gid, 2345u) << name;
      }
    }
    if (*row.told == 0)
      EXPECT_EQ(run.Told, "");
    else
      EXPECT_TRUE(Contains(run.Told, row.told)) << run.Told;
  }
}

// A BBS that shows real/BULL.TOP through a link sees the new winner; the
// link stays a link, and nothing is left beside either.
TEST_F(TopTenSafety, ALinkedBulletinIsReplacedWhereItLeads) {
  fs::create_directory("real");
  fixture::WriteBytes("real/BULL.TOP", kOldPlain);
  fixture::WriteBytes("real/BULL.CLR", kOldColour);
  symlink("real/BULL.TOP", "ZORBELIX.TOP");
  symlink(fs::absolute("real/BULL.CLR").c_str(), "ZORBELIX.CLR");
  topten::ChildRun run = InChild(Enter);
  ASSERT_EQ(run.Code, 0);
  EXPECT_TRUE(IsLink("ZORBELIX.TOP"));
  EXPECT_TRUE(IsLink("ZORBELIX.CLR"));
  EXPECT_EQ(fixture::ReadBytes("real/BULL.TOP"), kNewPlain);
  EXPECT_TRUE(Contains(fixture::ReadBytes("real/BULL.CLR"), "NEW CALLER"));
  EXPECT_EQ(FolderNames("real"), (std::vector<std::string>{"BULL.CLR", "BULL.TOP"}));
  EXPECT_EQ(FolderNames(),
            (std::vector<std::string>{"ZORBELIX.CLR", "ZORBELIX.LCK", "ZORBELIX.TOP", "real"}));
  EXPECT_EQ(run.Told, "");
}

// A bulletin that cannot be written: the caller's screens stay as they are,
// the old bulletins stay whole, and the sysop is told the file and the error.
TEST_F(TopTenSafety, AnEntryThatCannotBeSavedIsToldToTheSysop) {
  struct Row {
    const char* name;
    void (*set_up)();
    const char* told;
  } rows[] = {
      {"FolderInThePlaceOfTheBulletin",
       [] {
         fs::remove("ZORBELIX.TOP");
         fs::create_directory("ZORBELIX.TOP");
       },
       "ZORBELIX.TOP cannot be read whole: access denied (5)"},
      {"DisplayFolderMissing",
       [] {
         DoorState.DisplayBase = "MISSING\\DORBUL1";
         DoorState.BulletinExtension = DisplayPlainExtension;
         AssignShared(TopTenText, PlainBulletinName());
       },
       "DORBUL1.LCK cannot be opened: path not found (3)"},
      {"DiskFull",
       [] {
         signal(SIGXFSZ, SIG_IGN);
         struct rlimit small = {100, 100};
         setrlimit(RLIMIT_FSIZE, &small);
       },
       "ZORBELIX.TOP cannot be written: disk full (39)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::string& n : FolderNames()) fs::remove_all(n);
    WriteOldBulletins();
    std::string before_plain = fixture::ReadBytes("ZORBELIX.TOP");
    topten::ChildRun run = InChild([&] {
      row.set_up();
      Enter();
      // The caller still reads the congratulation, as the design has it.
      return RowWith(CongratulationText) > 0 ? 0 : 1;
    });
    EXPECT_EQ(run.Code, 0);
    if (Exists("ZORBELIX.TOP") && !fs::is_directory("ZORBELIX.TOP")) {
      EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), before_plain);
    }
    EXPECT_EQ(fixture::ReadBytes("ZORBELIX.CLR"), kOldColour);
    EXPECT_TRUE(Contains(run.Told, "the entry 100% ") && Contains(run.Told, "is not saved"))
        << run.Told;
    EXPECT_TRUE(Contains(run.Told, row.told)) << run.Told;
  }
}

// The caller is not left believing an entry stands that was not saved: told
// so in the congratulation's colour, and the review shows the list as the
// bulletin holds it. A short list shows it: rows the bulletin does not fill
// would otherwise keep the entry the door could not save.
TEST_F(TopTenSafety, ACallerWhoseEntryIsNotSavedIsToldAndSeesTheListAsItStands) {
  const std::string short_plain = Bulletin({Entry(60, "OLD")});
  struct Row {
    const char* name;
    void (*set_up)();
  } rows[] = {
      {"LockCannotBeOpened", [] { fs::create_directory("ZORBELIX.LCK"); }},
      {"DiskFull",
       [] {
         signal(SIGXFSZ, SIG_IGN);
         struct rlimit small = {100, 100};
         setrlimit(RLIMIT_FSIZE, &small);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::string& n : FolderNames()) fs::remove_all(n);
    fixture::WriteBytes("ZORBELIX.TOP", short_plain);
    topten::ChildRun run = InChild([&] {
      row.set_up();
      Enter();
      int congratulated = RowWith(CongratulationText);
      int told = RowWith(EntryNotSavedText);
      if (congratulated == 0 || told != congratulated + 1) return 1;
      if (ScreenAt(1, told).Attr != ScreenAt(1, congratulated).Attr) return 2;
      std::vector<std::string> shown = ShownList();
      bool old_shown = false;
      for (const std::string& line : shown) {
        if (Contains(line, "NEW CALLER")) return 3;
        old_shown = old_shown || Contains(line, "OLD");
      }
      return old_shown ? 0 : 4;
    });
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), short_plain);
    EXPECT_TRUE(Contains(run.Told, "is not saved")) << run.Told;
  }
}

// Read errors are not the end of the bulletin: a list read short is never
// written back, so no earlier winner is lost or cut.
int g_reads = 0;
int g_failing_read = 0;  // 0: every read fails
int FailReads(DosSyscall call) {
  if (call != DosSyscall::Read) return 0;
  ++g_reads;
  return g_failing_read == 0 || g_reads == g_failing_read ? EIO : 0;
}

TEST_F(TopTenSafety, AListReadShortIsNeverWrittenBack) {
  // Enough entries that the bulletin takes several reads of 128 bytes.
  std::vector<std::string> entries;
  for (int i = 0; i < 10; ++i) entries.push_back(Entry(94 - i, "WINNER " + std::to_string(i)));
  const std::string old_plain = Bulletin(entries);
  struct Row {
    const char* name;
    int failing_read;
  } rows[] = {{"EveryReadFails", 0}, {"OneReadFails", 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fixture::WriteBytes("ZORBELIX.TOP", old_plain);
    fixture::WriteBytes("ZORBELIX.CLR", kOldColour);
    topten::ChildRun run = InChild([&] {
      g_reads = 0;
      g_failing_read = row.failing_read;
      SetDosFaultHook(FailReads);
      return Enter();
    });
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), old_plain);
    EXPECT_EQ(fixture::ReadBytes("ZORBELIX.CLR"), kOldColour);
    EXPECT_TRUE(Contains(run.Told, "ZORBELIX.TOP cannot be read whole: general failure (31)"))
        << run.Told;
  }
}

// A damaged line neither outranks real entries nor goes back with its
// escape sequences: what is written is what the review showed.
TEST_F(TopTenSafety, DamagedLinesAreWrittenBackAsShown) {
  fixture::WriteBytes("ZORBELIX.TOP", Bulletin({" -1% BROKEN", "999% EDITED", " 50% \x1b[2JCLEARS",
                                                Entry(40, "REAL")}));
  topten::ChildRun run = InChild(Enter);
  ASSERT_EQ(run.Code, 0);
  EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"),
            Bulletin({Entry(100, "NEW CALLER"), " 50% .[2JCLEARS", Entry(40, "REAL"), " -1% BROKEN",
                      "999% EDITED", PlaceholderEntry, PlaceholderEntry, PlaceholderEntry,
                      PlaceholderEntry, PlaceholderEntry}));
}

// Readers do not lock: a review makes the lock file only when it has to
// make a missing bulletin.
TEST_F(TopTenSafety, AReviewThatWritesNothingTakesNoLock) {
  struct Row {
    const char* name;
    void (*set_up)();
    bool locks;
  } rows[] = {
      {"BulletinThere", [] { fixture::WriteBytes("ZORBELIX.TOP", kOldPlain); }, false},
      {"FolderInItsPlace", [] { fs::create_directory("ZORBELIX.TOP"); }, false},
      {"BulletinMissing", [] {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::string& n : FolderNames()) fs::remove_all(n);
    row.set_up();
    PushKeysAt(ClockMonotonicMs() + 1000, "N");  // after the prompt has dropped type-ahead
    ShowTopTen(ReviewMode::BeforeGame);
    EXPECT_EQ(Exists("ZORBELIX.LCK"), row.locks);
    EXPECT_FALSE(BulletinsLocked());
  }
}

// A display path that names a folder, or holds wildcards, gives names DOS
// refuses: no hidden ".BBS" files, nothing named with '*', one line for the
// sysop.
TEST_F(TopTenSafety, ADisplayPathDosRefusesWritesNothing) {
  for (const char* base : {"C:\\QX\\", "C:", "QX/", "C:\\QX\\DOR*", "QX\\D?RBUL"}) {
    SCOPED_TRACE(base);
    for (const std::string& n : FolderNames()) fs::remove_all(n);
    fs::create_directory("QX");
    Config().DriveFolders[2] = scratch_.Path();
    DoorState.DisplayPathGiven = true;
    DoorState.DisplayBase = base;
    DoorState.BulletinExtension = DisplayPlainExtension;
    AssignShared(TopTenText, PlainBulletinName());
    topten::ChildRun run = InChild([] {
      PushKeysAt(ClockMonotonicMs() + 1000, "N");  // after the prompt has dropped type-ahead
      ShowTopTen(ReviewMode::BeforeGame);
      return Enter();
    });
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"QX"});
    EXPECT_EQ(FolderNames("QX"), std::vector<std::string>{});
    EXPECT_TRUE(Contains(run.Told, "path not found (3)")) << run.Told;
  }
}

// A display path on a mapped drive stays inside the drive's folder: ".."
// stops at the drive's top, as in DOS, so the bulletins and the lock of
// C:\..\OUTSIDE\DORBUL1 are those of C:\OUTSIDE\DORBUL1.
TEST_F(TopTenSafety, ADisplayPathStaysWithinItsDrive) {
  fs::create_directories("drivec/OUTSIDE");
  fs::create_directory("OUTSIDE");
  Config().DriveFolders[2] = scratch_.Path("drivec");
  DoorState.DisplayPathGiven = true;
  DoorState.DisplayBase = "C:\\..\\OUTSIDE\\DORBUL1";
  DoorState.BulletinExtension = DisplayPlainExtension;
  AssignShared(TopTenText, PlainBulletinName());
  topten::ChildRun run = InChild(Enter);
  EXPECT_EQ(run.Code, 0);
  EXPECT_EQ(FolderNames("OUTSIDE"), std::vector<std::string>{});
  EXPECT_EQ(FolderNames("drivec/OUTSIDE"),
            (std::vector<std::string>{"DORBUL1.BBS", "DORBUL1.CLR", "DORBUL1.LCK"}));
  EXPECT_TRUE(Contains(fixture::ReadBytes("drivec/OUTSIDE/DORBUL1.BBS"), "NEW CALLER"));
  EXPECT_EQ(run.Told, "");
}

// Another node keeps the lock: the wait is bounded, and a wait that is
// interrupted or runs out never writes.
class LockHolder {
 public:
  LockHolder() {
    if (pipe(ready_) != 0 || pipe(release_) != 0) return;
    pid_ = StartChild([this] {
      close(ready_[0]);
      close(release_[1]);
      DosHandle h;
      char held = DosOpenLockFile("ZORBELIX.LCK", h) == 0 && DosLockExclusiveWithin(h, 0) == 0;
      (void)!write(ready_[1], &held, 1);
      char c;
      (void)!read(release_[0], &c, 1);
      return 0;
    });
    close(ready_[1]);
    close(release_[0]);
    char held = 0;
    if (read(ready_[0], &held, 1) == 1) held_ = held;
  }
  ~LockHolder() {
    close(release_[1]);
    close(ready_[0]);
    WaitForChild(pid_);
  }
  bool Held() const { return held_; }

 private:
  int ready_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t pid_ = 0;
  bool held_ = false;
};

TEST_F(TopTenSafety, AWaitForTheLockThatRunsOutWritesNothing) {
  WriteOldBulletins();
  LockHolder holder;
  ASSERT_TRUE(holder.Held());
  topten::ChildRun run = InChild([] {
    Config().LockSeconds = 1;
    return Enter();
  });
  EXPECT_EQ(run.Code, 0);
  EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), kOldPlain);
  EXPECT_TRUE(Contains(run.Told, "another node held the lock on ZORBELIX.LCK for 1 second"))
      << run.Told;
}

TEST_F(TopTenSafety, SigtermDuringTheLockWaitEndsTheDoorWithoutWriting) {
  WriteOldBulletins();
  LockHolder holder;
  ASSERT_TRUE(holder.Held());
  int waiting[2];
  ASSERT_EQ(pipe(waiting), 0);
  pid_t door = StartChild([&] {
    close(waiting[0]);
    alarm(5);
    InstallSignalHandlers();
    char byte = 1;
    (void)!write(waiting[1], &byte, 1);
    return Enter();
  });
  close(waiting[1]);
  char byte;
  ASSERT_EQ(read(waiting[0], &byte, 1), 1);
  close(waiting[0]);
  // The door is at or in the wait now; wherever the signal finds it, it ends.
  usleep(200 * 1000);
  kill(door, SIGTERM);
  EXPECT_EQ(WaitForChild(door), 100) << "ended through Halt(0), as a lost carrier ends it";
  EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), kOldPlain);
  EXPECT_EQ(fixture::ReadBytes("ZORBELIX.CLR"), kOldColour);
}

}  // namespace
