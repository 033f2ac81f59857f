#include "app/program.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "app/check.h"
#include "app/data_folder.h"
#include "app/door_log.h"
#include "app/handover.h"
#include "app/information.h"
#include "app/options.h"
#include "app/settings.h"
#include "app/watch.h"
#include "core/door_state.h"
#include "core/file_names.h"
#include "core/seconds.h"
#include "door/carrier.h"
#include "door/dropfile.h"
#include "door/output.h"
#include "door/statusline.h"
#include "game/questionfile.h"
#include "game/questions.h"
#include "game/timing.h"
#include "league/league_screen.h"
#include "platform/config/config.h"
#include "platform/config/settings.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/pc/com_lines.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/number.h"
#include "platform/runtime/path.h"
#include "platform/runtime/random.h"
#include "platform/sysop/sysop_messages.h"
#include "platform/textfile/textfile.h"
#include "serial/serial.h"
#include "sharedfile/sharedfile.h"
#include "topten/topten.h"

namespace {
ExitHook g_saved_exit_proc = nullptr;
DataFilesRecord g_data_files;  // where the question, limit and bulletin files are

void OnLocalCtrlC() { Halt(255); }

void TakeDisplayPath(const PString& parameter) {
  DosPathParts parts = SplitDosPath(UpperCase(parameter).Left(79));
  DoorState.DisplayBase = parts.Directory.Left(67) + parts.Name.Left(8);
}

void OpenQuestionFile() {
  int32_t records = 0;
  bool opened = OpenQuestionRecords(g_data_files.QuestionFile, records) == 0;
  if (!opened || records == 0) {
    WriteColourLn("Quibblemore data file not found!", Colour::Blue, Blink::On);
    ConsoleReportLine("Quibblemore data file not found!");
    // A file without one whole record would leave the game nothing to ask.
    if (opened) {
      PString empty = PString(QuestionFileName) + " holds no questions.";
      WriteColourLn(empty, Colour::Blue, Blink::On);
      ConsoleReportLine(empty);
    }
    if (!DoorState.LocalMode)
      WriteColourLn(PString("Returning to ") + DoorState.BbsName + "!", Colour::Cyan, Blink::On);
    Halt(1);
  }
  DoorState.LastQuestionIndex = static_cast<int16_t>(std::min(records, MaxQuestionRecords) - 1);
}
}  // namespace

void InstallExitHandler() {
  g_saved_exit_proc = ExitProc;
  ExitProc = ExitHandler;
}

void ExitHandler() {
  TextClose(DropFileText);
  IOResult();
  RecordClose(QuestionFile);
  IOResult();
  TextClose(TopTenText);
  IOResult();
  TextClose(LimitText);
  IOResult();
  ConsoleWindow(1, 25, 80, 25);
  ConsoleClearWindow();
  ConsoleWindow(1, 1, 80, 25);
  PlaceCursor(1, 24);
  SetTextColour(PcColour::LightGrey);
  SetBackground(PcColour::Black);
  if (DoorState.RemoteMode) {
    PurgeTransmit();
    PurgeReceive();
    ClosePort(UartRestore::AsFound);
  }
  ExitProc = g_saved_exit_proc;
}

void ParseCommandLine(const std::vector<PString>& parameters) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    PString p = UpperCase(parameters[i]);
    std::string_view v = p.view();
    if (v.find("/L") != std::string_view::npos || v.find("LOCAL") != std::string_view::npos)
      DoorState.LocalMode = true;
    if (v.find("/D") != std::string_view::npos) {
      // A number beyond 16 bits is no valid answer time: wrapped, /D99999
      // would end every question at once.
      auto n = TextToNumber(p.From(2).view());
      bool valid = n && *n >= INT16_MIN && *n <= INT16_MAX;
      DoorState.AnswerSeconds = valid ? static_cast<int16_t>(*n) : 10;
    }
    // The parameter after /P is the display path and nothing else: a Linux
    // path often holds "/L" or "/D" where a DOS path never did.
    if (v == "/P" && i + 1 < parameters.size()) {
      if (!parameters[i + 1].empty()) TakeDisplayPath(parameters[i + 1]);
      ++i;
    }
  }
}

void ShowBanner() {
  const uint8_t h = 0xCD, v = 0xBA;
  PString rule;
  for (int i = 0; i < 45; ++i) rule += static_cast<char>(h);
  PString bar = PString::OfChar(v);
  PString title = PString("    >>>>>>>> QUIBBLEMORE <<<<<<<<<");
  while (title.size() < 45) title += ' ';
  WriteColourLn(PString::OfChar(0xC9) + rule + static_cast<char>(0xBB), Colour::Yellow, Blink::Off);
  WriteColourLn(bar + title + bar, Colour::Yellow, Blink::Off);
  WriteColourLn(bar + "                 Version 1.5                 " + bar, Colour::Yellow,
                Blink::Off);
  WriteColourLn(bar + BannerDescriptionFor(DoorState.BbsName, 45) + bar, Colour::Yellow,
                Blink::Off);
  WriteColourLn(PString::OfChar(0xC8) + rule + static_cast<char>(0xBC), Colour::Yellow, Blink::Off);
}

namespace {
// The settings, where the visit comes from, the screen and the log, before
// anything is drawn: warnings are said at once, on standard error (never on
// the caller's line), and a setting or a drop file that cannot be used is
// said and ends the door.
void PrepareTheRun(const DoorOptions& options) {
  SettingsResult result = LoadDoorSettings(options);
  KeepReportsOffTheCallersLine();
  for (const std::string& warning : result.Warnings) SysopMessage(warning);
  if (!result.Errors.empty()) {
    for (const std::string& error : result.Errors) SysopMessage(error);
    Halt(1);
  }
  if (options.ShowConfig) {
    PrintSettingsInForce(std::cout);
    std::cout.flush();
    Halt(0);
  }
  if (options.Nodes) {
    int code = ListNodes(options.Json, std::cout);
    std::cout.flush();
    Halt(code);
  }
  if (options.Watch > 0) Halt(WatchNode(options.Watch));
  PrepareHandOver(options);
  ConsoleStart(HandOver.Remote ? ConsoleFor::CallersVisit : ConsoleFor::LocalPlay);
  OpenDoorLog();
  ReportHandOverProblem();
  OfferThisNode(HandOver.Node);
}

// The platform first, then the door's own start: the driver cleared and the
// exit handler in place before anything is printed.
void StartUp() {
  InstallSignalHandlers();
  // A listening port waits for its caller before play time starts; a local
  // visit opens no line at all.
  if (HandOver.Remote) StartComLines();
  SerialDriverInit();

  InstallExitHandler();
  SetHighIntensity();
  SetBreakCheck(false);
  DosSetCtrlCHandler(OnLocalCtrlC);
  DoorState.OutputAborted = false;
  DoorState.CallerHasAnsi = false;
  DoorState.DisplayPathGiven = true;
  DoorState.TimeoutRun = 0;
  DoorState.StartSeconds = ClockSeconds();
  DoorState.TimeLimitMinutes = 0;
  Randomize();
  DoorState.QuitRequested = false;
  DoorState.LocalMode = false;
  DoorState.DisplayBase = PString();
}

void BindFiles() {
  DoorState.HeaderLine = HeaderFor(DoorState.BbsName);
  DoorState.UsageLine = UsageText;
  AssignShared(DropFileText, DoorState.DropFileName);
  AssignShared(TopTenText, PlainBulletinName());
  AssignShared(LimitText, g_data_files.LimitFile);
  OpenQuestionFile();
}

// Why the game is over, for the log.
void NoteTheGamesEnd() {
  if (DoorState.TimeoutRun >= TimeoutRunLimit)
    NoteGameOver(DoorState.RemoteMode ? "13 answers timed out in a row; the door hung up"
                                      : "13 answers timed out in a row");
  else if (DoorState.QuitRequested)
    NoteGameOver("the caller quit");
  else if (MinutesLeft() <= ReservedMinutes)
    NoteGameOver("the play time ran out");
}

void EnterTopTenAndLog() {
  ExpectTopTen(TopTenPercentage(DoorState.RightCount, DoorState.WrongCount));
  EnterTopTen();
  LogTopTen();
}

void PlayVisit() {
  ReadTheCaller();
  TheVisitHasBegun();
  LogTheCaller();
  ReadTimeLimits();
  if (DoorState.TimeLimitMinutes == 0) DoorState.TimeLimitMinutes = 10;
  DoorState.RightCount = 0;
  DoorState.WrongCount = 0;
  ShowStatusLine();
  ShowBanner();
  ShowTopTen(ReviewMode::BeforeGame);
  RunQuestions();
  NoteTheGamesEnd();
  if (DoorState.RightCount + DoorState.WrongCount >= TopTenLeastAnswers && CarrierOk())
    EnterTopTenAndLog();
  ShowLeagueAtEnd();
}

void SayGoodbye() {
  if (CarrierOk()) ShowBanner();
  if (DoorState.TimeoutRun >= TimeoutRunLimit && CarrierOk())
    WriteColourLn("Try again when you have time to play the game!", Colour::Red, Blink::On);
  if (MinutesLeft() <= ReservedMinutes && CarrierOk())
    WriteColourLn("You have used all your allotted time!", Colour::Red, Blink::On);
  CarrierOk();
  WriteColourLn("Thank you for playing Quibblemore!", Colour::Blue, Blink::Off);
  if (!DoorState.LocalMode)
    WriteColourLn(PString("Returning to ") + DoorState.BbsName + ".  Please stand by...",
                  Colour::Blue, Blink::On);
  DoorNewLine();
}
}  // namespace

void DoorMain(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  SplitCommandLine split = SplitOptions(arguments);
  WatchTheStart();
  const std::optional<int>& socket = split.Options.Socket;
  if (split.Problem.empty() && socket && !DescriptorIsOpen(*socket)) {
    KeepReportsOffTheCallersLine();
    SysopMessage("zorbelix: --socket " + std::to_string(*socket) + ": descriptor " +
                 std::to_string(*socket) + " is not open.");
    Halt(1);
  }
  if (!split.Problem.empty()) {
    KeepReportsOffTheCallersLine();
    SysopMessage("zorbelix: " + split.Problem);
    WriteUsage(std::cerr);
    Halt(1);
  }
  const DoorOptions& options = split.Options;
  RegisterPlatformSettings();
  RegisterDoorSettings();
  if (AnswerInformationRequest(options, std::cout)) {
    std::cout.flush();
    Halt(0);
  }
  if (options.Check) Halt(CheckTheSetUp(options, std::cout));
  PrepareTheRun(options);
  StartUp();
  std::vector<PString> parameters;
  for (const std::string& a : options.DosParameters) parameters.emplace_back(std::string_view(a));
  ParseCommandLine(parameters);
  g_data_files = FindDataFiles();
  ChooseBulletinNames(g_data_files);
  BindFiles();
  PlayVisit();
  SayGoodbye();
  RecordClose(QuestionFile);
  IOResult();
  SetTextAttribute(StartupAttribute());
  Halt(0);
}

void ResetProgram() {
  g_saved_exit_proc = nullptr;
  g_data_files = DataFilesRecord{};
}
