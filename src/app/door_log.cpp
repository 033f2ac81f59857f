#include "app/door_log.h"

#include <csignal>
#include <string>

#include "app/handover.h"
#include "app/information.h"
#include "app/settings.h"
#include "core/door_state.h"
#include "core/sysop.h"
#include "game/questions.h"
#include "platform/console/console.h"
#include "platform/pc/com_lines.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"
#include "platform/sysop/sysop_log.h"
#include "platform/sysop/sysop_messages.h"
#include "topten/topten.h"

namespace {
constexpr int kLocalCtrlC = 255;
ExitHook g_saved_exit_proc = nullptr;
std::string g_reason;
const char* g_game_over = nullptr;
bool g_top_ten_pending = false;
uint8_t g_top_ten_percentage = 0;
ExitHook g_before_the_watch = nullptr;
bool g_watching = false;
constexpr const char* kCannotStart = "Sorry, this door cannot start now; the sysop has been told.";

void OnTheStartsEnd() {
  ExitProc = g_before_the_watch;
  if (!g_watching || ExitCode == 0 || ExitCode == kLocalCtrlC) return;
  g_watching = false;
  if (!SysopCanBeTold()) SysopLogAgainToSyslog();
  TellTheCallerOnStandardError(kCannotStart);
}

[[noreturn]] void RefuseLog(const std::string& why) {
  ResetSysopLog();
  TellSysop(PString("ZORBELIX_LOG=" + DoorSettings.LogPath + " cannot be used: " + why + "."));
  Halt(1);
}

void LogTheEnd() {
  ExitProc = g_saved_exit_proc;
  LogTopTen();
  SysopLog(std::string("end: ") + EndReasonText(ExitCode) + "; exit code " +
           std::to_string(ExitCode));
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGHUP:
      return "signal SIGHUP";
    case SIGTERM:
      return "signal SIGTERM";
    case SIGINT:
      return "signal SIGINT";
    case SIGQUIT:
      return "signal SIGQUIT";
    default:
      return "a signal";
  }
}
// The log's events start afresh with the log; the watch on the start goes on.
void ForgetTheEvents() {
  g_game_over = nullptr;
  g_top_ten_pending = false;
  g_saved_exit_proc = nullptr;
}
}  // namespace

const char* EndReasonText(int exit_code) {
  if (exit_code != 0 && exit_code != 1 && exit_code != kLocalCtrlC) {
    g_reason = "a fatal I/O error, DOS error " + std::to_string(exit_code);
    return g_reason.c_str();
  }
  if (DoorState.EndReason) return DoorState.EndReason;  // the sysop's keys, a guest without a name
  if (exit_code == kLocalCtrlC) return "Ctrl-C on the local keyboard";
  if (exit_code == 1) return "the door could not go on (the line before says why)";
  if (CallerHungUp()) return "the caller hung up";
  if (int sig = TerminationSignal()) return SignalName(sig);
  if (g_game_over) return g_game_over;
  if (DoorState.TimeoutRun >= TimeoutRunLimit)
    return "13 answers timed out in a row; the door hung up";
  if (DoorState.RemoteMode) return "the carrier was lost";
  return "the door ended";
}

void OpenDoorLog() {
  SysopLogTarget target = SysopLogTarget::None;
  switch (DoorSettings.Log) {
    case LogChoice::Default:
      // Standard error is the sysop's only when nothing is drawn there and
      // no caller is on it; when another node draws there, the system log
      // takes the lines.
      if (ActiveRenderer() == ConsoleRenderer::Headless && !KeepReportsOffTheCallersLine())
        target = StandardErrorShowsAnotherScreen() ? SysopLogTarget::Syslog
                                                   : SysopLogTarget::StandardError;
      break;
    case LogChoice::None:
      break;
    case LogChoice::StandardError:
      target = SysopLogTarget::StandardError;
      break;
    case LogChoice::Syslog:
      target = SysopLogTarget::Syslog;
      break;
    case LogChoice::File:
      target = SysopLogTarget::File;
      break;
  }
  if (std::string why = OpenSysopLog(target, DoorSettings.LogPath); !why.empty()) RefuseLog(why);
  if (target == SysopLogTarget::File && IsOnACallersLine(SysopLogDescriptor()))
    RefuseLog("that is the caller's line");
  SetSysopLogNode(HandOver.Node);
  ForgetTheEvents();
  g_saved_exit_proc = ExitProc;
  ExitProc = LogTheEnd;

  std::string start = std::string("start: zorbelix ") + DoorVersion();
  if (HandOver.Node > 0) start += ", node " + std::to_string(HandOver.Node);
  if (HandOver.Guest)
    start += ", a guest without a drop file";
  else if (!HandOver.DropFileRead && HandOver.Format == DropFileFormat::QxDoors)
    start += ", no drop file " + DropFileSearchText();
  else
    start += ", drop file " + DoorState.DropFileName.str() + " (" +
             DropFileFormatName(HandOver.Format) + ")";
  SysopLog(start);
  if (!ConsoleHeadlessWhy().empty()) SysopLog(ConsoleHeadlessWhy());
}

void LogTheCaller() {
  const DoorStateRecord& d = DoorState;
  std::string line = d.RemoteMode ? "caller: " : "local: ";
  line += d.CallerName.str() + ", security " + std::to_string(d.SecurityLevel) + ", " +
          std::to_string(d.TimeLimitMinutes) + " minutes";
  if (!HandOver.Guest && HandOver.Format != DropFileFormat::QxDoors &&
      HandOver.Facts.TimeWasSeconds)
    line += " (the drop file gave seconds)";
  line += d.CallerHasAnsi ? ", ANSI" : ", no ANSI";
  if (d.RemoteMode)
    line += ", " + std::to_string(d.CallerSpeed) + " bit/s on COM" + std::to_string(d.ComPort) +
            ": " + ComLineDescription(d.ComPort);
  SysopLog(line);
}

void WatchTheStart() {
  g_watching = true;
  g_before_the_watch = ExitProc;
  ExitProc = OnTheStartsEnd;
}

void TheVisitHasBegun() { g_watching = false; }

void NoteGameOver(const char* why) { g_game_over = why; }

void ExpectTopTen(uint8_t percentage) {
  g_top_ten_percentage = percentage;
  g_top_ten_pending = true;
}

void LogTopTen() {
  if (!g_top_ten_pending) return;
  g_top_ten_pending = false;
  PString entry = EntryText(g_top_ten_percentage, DoorState.CallerName);
  int place = 0;
  for (int i = 1; i <= TopTenSize && place == 0; ++i)
    if (TopTenList.Lines[i] == entry) place = i;
  std::string line = "top ten: " + DoorState.CallerName.str() + " with " +
                     std::to_string(g_top_ten_percentage) + "% of " +
                     std::to_string(DoorState.RightCount + DoorState.WrongCount) + " answers";
  line += place > 0 ? " entered at place " + std::to_string(place) : " did not enter it";
  SysopLog(line);
}

void ResetDoorLog() {
  ForgetTheEvents();
  g_reason.clear();
  g_top_ten_percentage = 0;
  g_before_the_watch = nullptr;
  g_watching = false;
}
