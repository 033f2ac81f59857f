// The PC text screen: an 80 x 25 cell model with a text window, cursor and
// colours, and the DOS output path with its ANSI sequences. It draws
// nothing: it keeps a record of what happened to its cells, which a
// renderer reads when it draws.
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
void ScreenWindow(int left, int top, int right, int bottom);
// Fills the window with blanks in the current attribute; cursor to its top left.
void ScreenClearWindow();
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
// The attribute in force when the screen was reset.
uint8_t StartupAttribute();
// The console's own Ctrl-Break check (on at start).
void SetBreakCheck(bool on);
bool BreakCheck();
// Writes text at the cursor within the window (wrapping and scrolling the
// window), as the console output of a program does.
void ScreenWrite(const PString& text);
void ScreenWriteLn(const PString& text);
// As ScreenWrite, but every byte is drawn as its glyph: a control byte
// (a backspace, a line feed) is shown, never obeyed.
void ScreenWriteGlyphs(const PString& text);
// The window's line end: column 1 of the next row, scrolling the window up by
// one row (new row in the current attribute) when on its last row.
void ScreenLineEnd();

// --- The DOS output path ---
// One character through DOS: written at the cursor with the current
// attribute, teletype scrolling over the whole screen, ANSI sequences
// (colours, bold, blink, reset, cursor moves, erase) interpreted.
void ScreenDosOutput(uint8_t c);

// --- For the renderers ---
// Row-major 25 x 80 cells.
const ScreenCell* ScreenCells();
// Absolute 1-based cursor.
int ScreenCursorX();
int ScreenCursorY();
// The text window's last row, absolute.
int ScreenWindowBottom();
// Grows with every change of a cell, so a renderer can skip an unchanged screen.
uint64_t ScreenChangeSerial();

// One thing that happened to the cells, as a renderer that follows them
// needs it: a character put, rows about to scroll up by one, the window
// about to change. Clearing and erasing are not in it (a renderer that draws
// the cells sees them there).
struct ScreenChange {
  enum class Kind : uint8_t { Put, Scroll, Window };
  Kind What = Kind::Put;
  uint8_t Char = 0;    // Put: the character
  int Column = 0;      // Put: where
  int Row = 0;         // Put: where; Scroll and Window: the cursor's row then
  int Top = 0;         // Scroll: the rows top..bottom; Window: its new top
  int Bottom = 0;      // Scroll
  std::string Status;  // Window: row 25's text (CP437) then
};

// The record of changes is kept only while a renderer asks for it, and as
// far as it asks: a renderer that draws the cells themselves needs only how
// many were put, not each put.
enum class ScreenRecord : uint8_t { None, PutsCounted, Everything };
void KeepScreenChanges(ScreenRecord what);
// The changes since the record was last cleared, oldest first (with
// PutsCounted, no Put among them).
const std::vector<ScreenChange>& ScreenChanges();
// With PutsCounted, the characters put since the record was last cleared.
int ScreenPutsCounted();
// Clears the record; it is due again at the next change kept.
void ClearScreenChanges();
// Whether the record wants following: any change kept (a scroll, a window,
// each put with Everything), or with PutsCounted the puts given here since
// it was cleared (1 unless told).
bool ScreenChangesDue();
void ScreenChangesDueAfterPuts(int puts);

// The whole screen as bytes, for another process to show: the cursor, the
// window (left, top, right, bottom), then every cell's character and
// attribute, row by row.
constexpr std::size_t ScreenSnapshotBytes = 6 + ScreenColumns * ScreenRows * 2;
std::string ScreenSnapshot();
// Takes a snapshot in as the screen; false, changing nothing, when it is not
// one (its size, a cursor or window off the screen).
bool LoadScreenSnapshot(std::string_view snapshot);

// Power-on state: blank screen in light grey, whole-screen window, cursor at
// 1,1, the break check on, no record kept.
void ResetScreen();
