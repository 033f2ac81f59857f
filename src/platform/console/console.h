// The PC text screen and keyboard: an 80 x 25 cell model with a text window,
// cursor and colours; the DOS output path; the keyboard as PC keys. Renderers
// (the sysop's terminal, headless) only show the cells.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/pstring.h"

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

// Attribute byte: bits 0-3 foreground, 4-6 background, 7 blink.
constexpr uint8_t BlinkBit = 0x80;

// The PC's sixteen text colours; the first eight are the backgrounds too.
namespace PcColour {
constexpr uint8_t Black = 0;
constexpr uint8_t Blue = 1;
constexpr uint8_t Green = 2;
constexpr uint8_t Cyan = 3;
constexpr uint8_t Red = 4;
constexpr uint8_t Magenta = 5;
constexpr uint8_t Brown = 6;
constexpr uint8_t LightGrey = 7;
constexpr uint8_t DarkGrey = 8;
constexpr uint8_t LightBlue = 9;
constexpr uint8_t LightGreen = 10;
constexpr uint8_t LightCyan = 11;
constexpr uint8_t LightRed = 12;
constexpr uint8_t LightMagenta = 13;
constexpr uint8_t Yellow = 14;
constexpr uint8_t White = 15;
}  // namespace PcColour

struct ScreenCell {
  uint8_t Char = ' ';
  uint8_t Attr = 0x07;
};

// --- The cell model (1-based, absolute screen positions) ---
const ScreenCell& ScreenAt(int column, int row);
// The text of one row as CP437 bytes, trailing blanks kept (80 bytes).
std::string ScreenRowText(int row);

// --- The window service ---
// Sets the text window (absolute, inclusive) and puts the cursor at its top
// left; an invalid window is refused and changes nothing.
void ConsoleWindow(int left, int top, int right, int bottom);
// Fills the window with blanks in the current attribute; cursor to its top left.
void ConsoleClearWindow();
// Cursor column and row relative to the window (1-based).
int CursorColumn();
int CursorRow();
// Places the cursor relative to the window; a place outside it is refused.
void PlaceCursor(int column, int row);
// Foreground 0-15, plus BlinkBit for blinking; the background is kept.
void SetTextColour(uint8_t colour);
// Background 0-7; the rest is kept.
void SetBackground(uint8_t colour);
// Sets the intensity bit of the foreground.
void SetHighIntensity();
uint8_t TextAttribute();
void SetTextAttribute(uint8_t attr);
// The attribute in force when the console started.
uint8_t StartupAttribute();
// The console's own Ctrl-Break check (on at start).
void SetBreakCheck(bool on);
bool BreakCheck();
// Writes text at the cursor within the window (wrapping and scrolling the
// window), as the console output of a program does.
void ConsoleWrite(const PString& text);
void ConsoleWriteLn(const PString& text);
// As ConsoleWrite, but every byte is drawn as its glyph: a control byte
// (a backspace, a line feed) is shown, never obeyed.
void ConsoleWriteGlyphs(const PString& text);
// The window's line end: column 1 of the next row, scrolling the window up by
// one row (new row in the current attribute) when on its last row.
void ConsoleLineEnd();

// --- The DOS output path ---
// One character through DOS: written at the cursor with the current
// attribute, teletype scrolling over the whole screen, ANSI sequences
// (colours, bold, blink, reset, cursor moves, erase) interpreted.
void ConsoleDosOutput(uint8_t c);

// --- Keyboard: PC keys; an extended key is 0 followed by its scan code ---
bool KeyWaiting();  // a safe point; an empty test is an idle probe
uint8_t ReadKey();  // waits (idly) when no key is waiting
// The next waiting key without taking it; false when none.
bool PeekKey(uint8_t& key);
// The keyboard's input has come to its end (a script of keys read to its
// last key, a terminal that has gone) and every key of it has been read.
bool KeyboardInputEnded();

// --- Delay ---
void DelayMs(unsigned ms);

// --- Display adapter ---
// The adapter kind and mode; both -2 when there is no screen (headless).
void DetectDisplay(int16_t& kind, int16_t& mode);

// --- Start, end, renderers ---
// Terminal: the screen drawn in the sysop's terminal. Plain: the screen as a
// stream of lines on standard output, for a terminal that cannot show a
// screen and for output that is not a terminal. Headless: nothing drawn.
enum class ConsoleRenderer { Headless, Terminal, Plain };
// Whether a caller plays on a line: a caller's game is mirrored on a
// terminal only, never as plain lines into a file or a pipe (those are for
// local play and scripts).
enum class ConsoleFor { LocalPlay, CallersVisit };
// Chooses the renderer from the setting, the terminal description and
// whether standard input and output are terminals, and says on standard
// error when it had to fall back; puts the terminal back on every way out
// (exit chain, signals). A terminal that another node has claimed is left
// to it: nothing is drawn then.
void ConsoleStart(ConsoleFor use = ConsoleFor::LocalPlay);
ConsoleRenderer ActiveRenderer();
// Why nothing is drawn where a screen could have been (for the log); empty
// otherwise.
const std::string& ConsoleHeadlessWhy();
// Standard error is a terminal on which another node draws: nothing may be
// written there.
bool StandardErrorShowsAnotherScreen();
// Draws what changed; called before the door waits and when buffers fill.
void ConsoleFlush();
// A line that a BBS log should show when there is no screen (failure lines,
// the fatal I/O report): goes to standard error when headless, and when the
// plain stream goes somewhere else than standard error.
void ConsoleReportLine(const PString& line);
// A message meant for the sysop (CP437): kept while a screen is up and
// written to standard error once it has ended, so that it never shows over
// the game; written at once when nothing is drawn. The same text is said once.
void SysopMessage(std::string_view cp437_line);
// Puts the terminal back, leaves the last screen readable on it, then writes
// the sysop's messages.
void ConsoleShutdown();
// Whether what the door says for the sysop reaches anyone: the log is a file
// or the system log, or standard error leads somewhere (not /dev/null, where
// a caller's line on it was put off, nor another node's screen).
bool SysopCanBeTold();
// Every line said for the sysop so far (log lines, messages, report lines),
// each once, the first 100 of them: what the system log is given when none
// of it could reach anyone.
const std::vector<std::string>& LinesSaidForTheSysop();

// --- Test fakes ---
// Power-on state: blank screen in light grey, whole-screen window, cursor at
// 1,1, no keys, headless, the break check on.
void ResetConsole();
// Queues PC key bytes as if typed (extended keys as 0 and scan code).
void PushKeys(std::string_view pc_keys);
// Queues keys to arrive when the virtual clock reaches `at_ms`.
void PushKeysAt(int64_t at_ms, std::string_view pc_keys);
// The keyboard's input ends once the keys queued so far are read, as a
// script of keys does.
void EndKeyboardInput();
