// The console over the PC text screen: its writes followed by the renderer
// in use (the sysop's terminal, plain lines, headless), the keyboard as PC
// keys, start and end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime/pstring.h"
#include "platform/screen/screen.h"

// --- The screen's writes, followed by the renderer ---
// As the screen's (platform/screen/screen.h), and then what the renderer
// in use draws of them.
void ConsoleWindow(int left, int top, int right, int bottom);
void ConsoleClearWindow();
void ConsoleWrite(const PString& text);
void ConsoleWriteLn(const PString& text);
void ConsoleWriteGlyphs(const PString& text);
void ConsoleLineEnd();
// One character through DOS (ScreenDosOutput).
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
// Draws what changed; called before the door waits and when buffers fill.
void ConsoleFlush();
// A line that a BBS log should show when there is no screen (failure lines,
// the fatal I/O report): goes to standard error when headless, and when the
// plain stream goes somewhere else than standard error.
void ConsoleReportLine(const PString& line);
// Puts the terminal back, leaves the last screen readable on it, then writes
// the sysop's messages.
void ConsoleShutdown();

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
