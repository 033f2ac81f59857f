// Several nodes against the same bulletins, each a real process.
#include <fcntl.h>
#include <unistd.h>

#include "topten/topten.h"
#include "topten/topten_fixture.h"

namespace {

using topten::Bulletin;
using topten::Entry;

class TopTenNodes : public TopTenTest {};

// The nodes enter with copies of the list that lack each other's entries. All six survive because
// EnterTopTen reads the list again under the lock before it inserts and writes.
TEST_F(TopTenNodes, EveryNodeEnteringAtTheSameMomentEndsUpInTheList) {
  constexpr int kNodes = 6;
  std::vector<int> codes = RunTogether(
      kNodes,
      // The visit's first review, then the game; every node has read the
      // same list before any of them enters.
      [](int) { ShowTopTen(ReviewMode::BeforeGame); },
      [](int n) {
        DoorState.CallerName = "NODE " + std::to_string(n);
        // Right and wrong add up to 100, so node n scores 40 + n. Distinct scores make the final
        // order the same whichever node gets the lock first.
        DoorState.RightCount = static_cast<int16_t>(40 + n);
        DoorState.WrongCount = static_cast<int16_t>(60 - n);
        EnterTopTen();
        return 0;
      });
  EXPECT_EQ(codes, std::vector<int>(kNodes, 0));

  std::vector<std::string> expected;
  for (int n = kNodes - 1; n >= 0; --n)
    expected.push_back(Entry(40 + n, "NODE " + std::to_string(n)));
  EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), Bulletin(topten::Padded(expected)));
}

// What a BBS showing the bulletins reads: the whole file, in one go or in
// pieces, from a plain open.
std::string ReadWhole(const char* path) {
  std::string out;
  int fd = open(path, O_RDONLY);
  // No bulletin holds this text, so a moment without the file counts as a bad read.
  if (fd < 0) return "<missing>";
  char buf[97];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return out;
}

TEST_F(TopTenNodes, AReaderNeverSeesABulletinEmptyOrCutShort) {
  // Two lists of different shape, written in turn.
  const std::vector<std::pair<int, std::string>> lists[2] = {
      {{90, Entry(90, "FIRST LIST")}, {50, Entry(50, "ANOTHER ONE")}},
      {{99, Entry(99, "SECOND")},
       {80, Entry(80, "B")},
       {70, Entry(70, "C")},
       {60, Entry(60, "D")},
       {50, Entry(50, "E")},
       {40, Entry(40, "F")},
       {30, Entry(30, "G")},
       {20, Entry(20, "H")},
       {10, Entry(10, "I")},
       {5, Entry(5, "J")}},
  };
  std::string plain[2];
  for (int i = 0; i < 2; ++i) {
    topten::SetList(lists[i]);
    plain[i] = Bulletin(topten::ListLines());
  }
  topten::SetList(lists[0]);
  WriteTopTenFiles();

  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  // Writes the lists in turn until the reader closes the pipe. The child must close its own copy
  // of the write end, or read would never return 0; non-blocking mode lets an empty pipe return
  // -1, so the rounds go on.
  pid_t writer = StartChild([&] {
    close(stop[1]);
    fcntl(stop[0], F_SETFL, O_NONBLOCK);
    char byte;
    for (int round = 0; round < 20000; ++round) {
      if (read(stop[0], &byte, 1) == 0) return 0;
      topten::SetList(lists[(round + 1) % 2]);
      WriteTopTenFiles();
    }
    return 0;
  });
  close(stop[0]);

  int seen[2] = {0, 0};
  int reads = 0, bad = 0;
  std::string first_bad;
  // Unless the writer ends early, this takes at least 400 reads and twenty sights of both lists,
  // with 200000 reads as the ceiling.
  while (reads < 200000 && (reads < 400 || seen[0] < 20 || seen[1] < 20)) {
    ++reads;
    std::string p = ReadWhole("ZORBELIX.TOP");
    std::string c = ReadWhole("ZORBELIX.CLR");
    int which = p == plain[0] ? 0 : p == plain[1] ? 1 : -1;
    if (which >= 0) ++seen[which];
    bool complete = false;
    // The colour codes are random, so the shape is checked instead of the bytes: two headings and
    // ten entries, with the mark of exactly one list. The files are replaced one after the other,
    // so the plain one may hold the other list.
    bool colour_ok =
        topten::CrLfLines(c, complete).size() == 12 && complete &&
        (c.find("FIRST LIST") != std::string::npos) != (c.find("SECOND") != std::string::npos);
    if ((which < 0 || !colour_ok) && bad++ == 0) first_bad = which < 0 ? p : c;
    int status;
    if (waitpid(writer, &status, WNOHANG) == writer) {
      ADD_FAILURE() << "the writer ended before the reader had seen both lists";
      // The child has been reaped here and must not be waited for again below.
      writer = -1;
      break;
    }
  }
  close(stop[1]);
  if (writer > 0) {
    EXPECT_EQ(WaitForChild(writer), 0);
  }

  EXPECT_EQ(bad, 0) << "first bad read:\n" << first_bad;
  EXPECT_GE(seen[0], 20) << "the reader ran while the writer did";
  EXPECT_GE(seen[1], 20);
}

}  // namespace
