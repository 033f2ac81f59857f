// The terminal renderer under a real pseudo-terminal: a forked child starts
// the console on the terminal's slave side, the test reads what reaches the
// master side and checks the slave's modes once the child has gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "child_process.h"
#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/console/console_fixture.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"

namespace {

// Generous: the machine is shared and noisy; a passing run takes well under
// a second.
constexpr auto kChildDeadline = std::chrono::seconds(30);

struct PtyRun {
  std::string Output;
  int Status = -1;
  termios Before{}, After{};
  bool TimedOut = false;
};

// Called with everything received so far; may write to the master side.
using Conversation = std::function<void(const std::string& output, int master)>;

PtyRun RunOnPty(unsigned short columns, unsigned short rows, void (*child)(),
                Conversation converse = {}) {
  PtyRun run;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_col = columns;
  size.ws_row = rows;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty failed";
    return run;
  }
  tcgetattr(slave, &run.Before);
  pid_t pid = StartChild([&] {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    if (slave > STDERR_FILENO) close(slave);
    close(master);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("COLUMNS");
    unsetenv("LINES");
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    child();
    return 99;
  });
  // The slave stays open here, so its modes can be read after the child.
  auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
  bool exited = false;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    bool readable = poll(&p, 1, 50) > 0 && (p.revents & POLLIN) != 0;
    if (readable) {
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        run.Output.append(buffer, static_cast<std::size_t>(n));
        if (converse) converse(run.Output, master);
      } else {
        readable = false;
      }
    }
    if (!exited && waitpid(pid, &run.Status, WNOHANG) == pid) exited = true;
    if (exited && !readable) break;
    if (std::chrono::steady_clock::now() > deadline) {
      run.TimedOut = true;
      kill(pid, SIGKILL);
      if (!exited) waitpid(pid, &run.Status, 0);
      break;
    }
  }
  tcgetattr(slave, &run.After);
  close(master);
  close(slave);
  return run;
}

// What a child wrote into a pipe, once it has closed its end; closes ours.
std::string ReadToTheEnd(int fd) {
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

void StartTerminalConsole() {
  ResetEvents();
  ResetExitChain();
  ResetConfig();
  ClockUseHost();
  ResetConsole();
  SetHaltMode(HaltMode::Exit);
  Config().Screen = ScreenSetting::Terminal;
  ConsoleStart();
  if (ActiveRenderer() != ConsoleRenderer::Terminal) _exit(90);
}

// Control bytes with no meaning on the screen: each must show as a glyph.
std::string MeaninglessControls() {
  std::string text;
  for (int b = 1; b < 0x20; ++b)
    if (b != '\a' && b != '\b' && b != '\t' && b != '\n' && b != '\r' && b != 0x1B)
      text += static_cast<char>(b);
  return text;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// What the door drew, before the terminal left the alternate screen.
std::string Drawn(const std::string& output) {
  return output.substr(0, output.rfind("\x1b[?1049l"));
}

// What the door left for the normal screen: everything after the terminal
// left the alternate screen, without the CRs the terminal's modes add.
std::string AfterTheEnd(const std::string& output) {
  std::size_t end = output.rfind("\x1b[?1049l");
  if (end == std::string::npos) return "";
  std::string tail = output.substr(end);
  std::string plain;
  for (char c : tail)
    if (c != '\r') plain += c;
  return plain;
}

void DrawAndHalt() {
  StartTerminalConsole();
  Dos("\xC9\xCD\xCD\xCD\xBB\r\n");
  Dos("\x1b[1;31mRED\x1b[0m\r\n");
  Dos("dos:" + MeaninglessControls() + "\r\n");
  ConsoleWrite(PString("win:") + MeaninglessControls());
  ConsoleFlush();
  Halt(0);
}

TEST(TerminalTest, DrawsGlyphsAndPutsTheTerminalBack) {
  struct Case {
    const char* Name;
    unsigned short Columns, Rows;
    bool Small;
  };
  const Case cases[] = {{"80 x 25", 80, 25, false}, {"60 x 20", 60, 20, true}};
  for (const Case& c : cases) {
    PtyRun run = RunOnPty(c.Columns, c.Rows, DrawAndHalt);
    ASSERT_FALSE(run.TimedOut) << c.Name;
    ASSERT_TRUE(WIFEXITED(run.Status)) << c.Name;
    EXPECT_EQ(WEXITSTATUS(run.Status), 0) << c.Name << "\n" << run.Output;
    std::string drawn = Drawn(run.Output);
    EXPECT_NE(drawn.find("\u2554"), std::string::npos) << c.Name;
    EXPECT_NE(drawn.find("\u2550"), std::string::npos) << c.Name;
    EXPECT_NE(drawn.find("\u263a\u263b\u2665"), std::string::npos)
        << c.Name;  // bytes 01h-03h as glyphs
    for (char b : run.Output) {
      bool control = static_cast<uint8_t>(b) < 0x20;
      bool allowed = b == '\a' || b == '\b' || b == '\t' || b == '\n' || b == '\r' || b == 0x1B;
      ASSERT_FALSE(control && !allowed) << c.Name << ": raw byte " << static_cast<int>(b);
    }
    // A small terminal is worth a word to the sysop, but only once the screen
    // has ended, never over it.
    const char* notice = "the terminal was 60x20, smaller than the door's 80x25 screen";
    EXPECT_EQ(AfterTheEnd(run.Output).find(notice) != std::string::npos, c.Small) << c.Name;
    EXPECT_EQ(Drawn(run.Output).find("smaller than"), std::string::npos) << c.Name;
    EXPECT_TRUE(SameModes(run.Before, run.After)) << c.Name;
    EXPECT_TRUE(run.After.c_lflag & ECHO) << c.Name;
    EXPECT_TRUE(run.After.c_lflag & ICANON) << c.Name;
    // The last screen stays readable on the normal screen, in its colours.
    std::string tail = AfterTheEnd(run.Output);
    tail = tail.substr(0, tail.find("zorbelix: "));
    EXPECT_NE(tail.find("\u2554\u2550\u2550\u2550\u2557"), std::string::npos) << c.Name << "\n"
                                                                              << tail;
    EXPECT_NE(tail.find("\x1b[0;91;40mRED"), std::string::npos) << c.Name << "\n" << tail;
    EXPECT_NE(tail.find("win:\u263a\u263b"), std::string::npos) << c.Name << "\n" << tail;
    EXPECT_TRUE(tail.size() >= 5 && tail.compare(tail.size() - 5, 5, "\x1b[0m\n") == 0)
        << c.Name << "\n"
        << tail;
  }
}

void ReadFourKeysAndHalt() {
  StartTerminalConsole();
  Dos("READY");
  ConsoleFlush();
  std::string got;
  for (int i = 0; i < 4; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", ReadKey());
    got += hex;
  }
  Dos("\r\nKEYS " + got + "END");
  Halt(0);
}

TEST(TerminalTest, KeysFromTheTerminalAreDecoded) {
  bool sent = false;
  PtyRun run = RunOnPty(80, 25, ReadFourKeysAndHalt, [&](const std::string& output, int master) {
    if (sent || output.find("READY") == std::string::npos) return;
    sent = true;
    // Shift+F1, a letter, and a lone ESC that only the pause completes.
    const char keys[] = "\x1b[1;2Pa\x1b";
    ASSERT_EQ(write(master, keys, sizeof keys - 1), static_cast<ssize_t>(sizeof keys - 1));
  });
  ASSERT_FALSE(run.TimedOut) << run.Output;
  ASSERT_TRUE(WIFEXITED(run.Status));
  EXPECT_EQ(WEXITSTATUS(run.Status), 0);
  EXPECT_NE(AfterTheEnd(run.Output).find("KEYS 00 54 61 1B END"), std::string::npos) << run.Output;
  EXPECT_TRUE(SameModes(run.Before, run.After));
}

// Rows 1-24 each name themselves, the status row says STATUS, the cursor
// waits on row 24 as it does at a prompt.
void DrawRowsAndWaitForAKey() {
  StartTerminalConsole();
  ConsoleWindow(1, 25, 80, 25);
  ConsoleWrite("STATUS");
  ConsoleWindow(1, 1, 80, 24);
  for (int row = 1; row <= 24; ++row) {
    char text[16];
    std::snprintf(text, sizeof text, "ROW%02d", row);
    ConsoleWrite(text);
    if (row < 24) ConsoleLineEnd();
  }
  ConsoleWrite(" READY");
  ConsoleFlush();
  ReadKey();
  Halt(0);
}

TEST(TerminalTest, ShrinkingTheTerminalShowsTheRowsUpToTheCursorAndTheStatusLine) {
  int stage = 0;
  std::size_t resized_at = 0;
  PtyRun run = RunOnPty(80, 25, DrawRowsAndWaitForAKey, [&](const std::string& output, int master) {
    if (stage == 0 && output.find("READY") != std::string::npos) {
      stage = 1;
      resized_at = output.size();
      winsize smaller{};
      smaller.ws_col = 60;
      smaller.ws_row = 20;
      ioctl(master, TIOCSWINSZ, &smaller);
    } else if (stage == 1 && output.find("ROW24", resized_at) != std::string::npos &&
               output.find("STATUS", resized_at) != std::string::npos) {
      stage = 2;
      ASSERT_EQ(write(master, "q", 1), 1);
    }
  });
  ASSERT_FALSE(run.TimedOut) << run.Output;
  EXPECT_EQ(stage, 2);
  ASSERT_TRUE(WIFEXITED(run.Status));
  EXPECT_EQ(WEXITSTATUS(run.Status), 0);
  // Nineteen rows above the status line: 6 to 24; the first five are off the top.
  std::string redrawn = Drawn(run.Output).substr(resized_at);
  EXPECT_NE(redrawn.find("ROW06"), std::string::npos) << redrawn;
  EXPECT_EQ(redrawn.find("ROW05"), std::string::npos) << redrawn;
  EXPECT_EQ(redrawn.find("smaller than"), std::string::npos);
  EXPECT_NE(AfterTheEnd(run.Output).find("the terminal was 60x20"), std::string::npos);
}

// 80x30 and 96x25 have as many cells: the new rows are wider, and the cells
// right of the door's screen are blank, not what the old rows held there.
TEST(TerminalTest, AResizeToAsManyCellsLeavesNothingBesideTheScreen) {
  int stage = 0;
  std::size_t resized_at = 0;
  PtyRun run = RunOnPty(80, 30, DrawRowsAndWaitForAKey, [&](const std::string& output, int master) {
    if (stage == 0 && output.find("READY") != std::string::npos) {
      stage = 1;
      resized_at = output.size();
      winsize wider{};
      wider.ws_col = 96;
      wider.ws_row = 25;
      ioctl(master, TIOCSWINSZ, &wider);
    } else if (stage == 1 && output.find("READY", resized_at) != std::string::npos) {
      stage = 2;
      ASSERT_EQ(write(master, "q", 1), 1);
    }
  });
  ASSERT_FALSE(run.TimedOut) << run.Output;
  EXPECT_EQ(stage, 2);
  std::string redrawn = Drawn(run.Output).substr(resized_at);
  std::size_t first = redrawn.find("ROW02");
  ASSERT_NE(first, std::string::npos) << redrawn;
  EXPECT_EQ(redrawn.find("ROW02", first + 1), std::string::npos) << redrawn;
}

void CrashAfterDrawing() {
  StartTerminalConsole();
  Dos("before the crash");
  ConsoleFlush();
  std::raise(SIGABRT);
}

TEST(TerminalTest, FatalSignalPutsTheTerminalBack) {
  PtyRun run = RunOnPty(80, 25, CrashAfterDrawing);
  ASSERT_FALSE(run.TimedOut);
  ASSERT_TRUE(WIFSIGNALED(run.Status));
  EXPECT_EQ(WTERMSIG(run.Status), SIGABRT);
  EXPECT_TRUE(SameModes(run.Before, run.After));
  std::size_t drawn = run.Output.find("before the crash");
  ASSERT_NE(drawn, std::string::npos);
  EXPECT_NE(run.Output.find("\x1b[?1049l", drawn), std::string::npos);  // back on the normal screen
}

const char* g_term = nullptr;

void StartPlainForTheTerm() {
  if (g_term != nullptr)
    setenv("TERM", g_term, 1);
  else
    unsetenv("TERM");
  ResetEvents();
  ResetConfig();
  ResetConsole();
  ConsoleStart();
  bool plain = ActiveRenderer() == ConsoleRenderer::Plain;
  Dos("\x1b[1;31mhello\x1b[0m\r\n");
  ConsoleReportLine("reported");
  ConsoleShutdown();
  _exit(plain ? 0 : 1);
}

TEST(TerminalTest, ATerminalThatCannotShowAScreenGetsPlainLines) {
  struct Case {
    const char* Name;
    const char* Term;
    const char* Why;
  };
  const Case cases[] = {
      {"dumb", "dumb", "TERM=dumb cannot place the cursor"},
      {"unknown", "no-such-terminal", "TERM=no-such-terminal is not a known terminal type"},
      {"unset", nullptr, "TERM is not set"},
  };
  for (const Case& c : cases) {
    g_term = c.Term;
    PtyRun run = RunOnPty(80, 25, StartPlainForTheTerm);
    ASSERT_FALSE(run.TimedOut) << c.Name;
    ASSERT_TRUE(WIFEXITED(run.Status)) << c.Name;
    EXPECT_EQ(WEXITSTATUS(run.Status), 0) << c.Name << "\n" << run.Output;
    // The reason once, then the text without colours; the report line is on
    // the same terminal already, so it is not repeated.
    EXPECT_EQ(run.Output,
              std::string("zorbelix: plain lines instead of a screen: ") + c.Why + "\r\nhello\r\n")
        << c.Name;
    EXPECT_TRUE(SameModes(run.Before, run.After)) << c.Name;
  }
}

TEST(TerminalTest, WithoutATerminalTheSettingFallsBackToHeadless) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = StartChild([&] {
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(err[0]);
    setenv("LANG", "C.UTF-8", 1);
    ResetEvents();
    ResetConfig();
    ResetConsole();
    Config().Screen = ScreenSetting::Terminal;
    ConsoleStart();
    ConsoleReportLine("\xC9 no terminal");
    return ActiveRenderer() == ConsoleRenderer::Headless ? 0 : 1;
  });
  close(err[1]);
  std::string text = ReadToTheEnd(err[0]);
  EXPECT_EQ(WaitForChild(pid), 0);
  EXPECT_EQ(text,
            "zorbelix: no screen is drawn: standard input is not a terminal\n"
            "\u2554 no terminal\n");
}

TEST(TerminalTest, ACallersGameIsNeverCopiedIntoAFileOrAPipe) {
  // Standard output a pipe, as a BBS that keeps its doors' output in its log.
  const struct {
    const char* Name;
    ConsoleFor Use;
    ConsoleRenderer Expected;
  } rows[] = {
      {"local play: plain lines", ConsoleFor::LocalPlay, ConsoleRenderer::Plain},
      {"a caller's visit: nothing", ConsoleFor::CallersVisit, ConsoleRenderer::Headless},
  };
  for (const auto& row : rows) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = StartChild([&] {
      int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      close(out[0]);
      ResetEvents();
      ResetConfig();
      ResetConsole();
      ConsoleStart(row.Use);
      ConsoleRenderer chosen = ActiveRenderer();
      Dos("the game\r\n");
      ConsoleShutdown();
      bool said =
          ConsoleHeadlessWhy().find("standard output is not a terminal") != std::string::npos;
      return chosen == row.Expected && said == (row.Expected == ConsoleRenderer::Headless) ? 0 : 1;
    });
    close(out[1]);
    std::string text = ReadToTheEnd(out[0]);
    EXPECT_EQ(WaitForChild(pid), 0) << row.Name;
    EXPECT_EQ(text.find("the game") != std::string::npos, row.Expected == ConsoleRenderer::Plain)
        << row.Name << ": " << text;
  }
}

}  // namespace
