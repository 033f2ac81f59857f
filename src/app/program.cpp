#include "app/program.h"

#include <algorithm>

#include "app/door_state.h"
#include "app/fatal.h"
#include "door/carrier.h"
#include "door/dropfile.h"
#include "door/output.h"
#include "door/statusline.h"
#include "game/questionfile.h"
#include "game/questions.h"
#include "game/timing.h"
#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/pc/com_lines.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/number.h"
#include "platform/runtime/path.h"
#include "platform/runtime/random.h"
#include "platform/textfile/textfile.h"
#include "serial/serial.h"
#include "sharedfile/sharedfile.h"
#include "topten/topten.h"

namespace {
ExitHook g_saved_exit_proc = nullptr;

constexpr const char* kQuestionFileName = "ZORBELIX.DAT";

void OnLocalCtrlC() { Halt(255); }

void TakeDisplayPath(const PString& parameter) {
  DosPathParts parts = SplitDosPath(UpperCase(parameter).Left(79));
  DoorState.DisplayBase = parts.Directory.Left(67) + parts.Name.Left(8);
}

void OpenQuestionFile() {
  RecordAssign(QuestionFile, kQuestionFileName);
  SetShareMode(ReadDenyWrite);
  RecordReset(QuestionFile, QuestionRecordSize);
  bool opened = IOResult() == 0;
  int32_t records = 0;
  if (opened) {
    records = RecordFileSize(QuestionFile);
    if (uint16_t code = IOResult()) FatalIoError("sizing", kQuestionFileName, code);
  }
  if (!opened || records == 0) {
    WriteColourLn("Quibblemore data file not found!", 1, true);
    ConsoleReportLine("Quibblemore data file not found!");
    // A file without one whole record would leave the game nothing to ask.
    if (opened) {
      WriteColourLn("ZORBELIX.DAT holds no questions.", 1, true);
      ConsoleReportLine("ZORBELIX.DAT holds no questions.");
    }
    if (!DoorState.LocalMode) WriteColourLn("Returning to TORVANEX!", 3, true);
    Halt(1);
  }
  DoorState.LastQuestionIndex = static_cast<int16_t>(std::min(records, MaxQuestionRecords) - 1);
  SetShareMode(ReadWriteCompat);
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
  SetTextColour(7);
  SetBackground(0);
  if (DoorState.RemoteMode) {
    PurgeTransmit();
    PurgeReceive();
    ClosePort(true);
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
      auto n = TextToNumber(p.From(2).view());
      DoorState.AnswerSeconds = n ? static_cast<int16_t>(*n & 0xFFFF) : 10;
    }
    if (v == "/P" && i + 1 < parameters.size() && !parameters[i + 1].empty())
      TakeDisplayPath(parameters[i + 1]);
  }
}

void ShowBanner() {
  const uint8_t h = 0xCD, v = 0xBA;
  PString rule;
  for (int i = 0; i < 45; ++i) rule += static_cast<char>(h);
  PString bar = PString::OfChar(v);
  PString title = PString("    >>>>>>>> QUIBBLEMORE <<<<<<<<<");
  while (title.size() < 45) title += ' ';
  WriteColourLn(PString::OfChar(0xC9) + rule + static_cast<char>(0xBB), 6, false);
  WriteColourLn(bar + title + bar, 6, false);
  WriteColourLn(bar + "                 Version 1.5                 " + bar, 6, false);
  WriteColourLn(bar + "      Trivia Game For TORVANEX BBS Doors     " + bar, 6, false);
  WriteColourLn(PString::OfChar(0xC8) + rule + static_cast<char>(0xBC), 6, false);
}

void DoorMain(int argc, char** argv) {
  std::string config_problem = LoadConfigFromEnvironment();
  ConsoleStart();
  InstallSignalHandlers();
  StartComLines();  // a listening port waits for its caller before play time starts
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
  if (!config_problem.empty()) {
    ConsoleWriteLn(config_problem);
    ConsoleReportLine(config_problem);
  }

  std::vector<PString> parameters;
  for (int i = 1; i < argc; ++i) parameters.emplace_back(std::string_view(argv[i]));
  ParseCommandLine(parameters);

  FindDropFile();
  if (DoorState.DisplayBase.empty()) {
    DoorState.DisplayPathGiven = false;
    DoorState.DisplayBase = "ZORBELIX";
    DoorState.BulletinExtension = ".TOP";
  } else {
    DoorState.BulletinExtension = ".BBS";
  }
  DoorState.HeaderLine = HeaderText;
  DoorState.UsageLine = UsageText;
  AssignShared(DropFileText, DoorState.DropFileName);
  AssignShared(TopTenText, DoorState.DisplayBase + DoorState.BulletinExtension);
  AssignShared(LimitText, "ZORBELIX.LMT");
  OpenQuestionFile();

  ReadDropFile();
  ReadTimeLimits();
  if (DoorState.TimeLimitMinutes == 0) DoorState.TimeLimitMinutes = 10;
  DoorState.RightCount = 0;
  DoorState.WrongCount = 0;
  ShowStatusLine();
  ShowBanner();
  ShowTopTen(false);
  RunQuestions();
  if (DoorState.RightCount + DoorState.WrongCount >= 20 && CarrierOk()) EnterTopTen();
  if (CarrierOk()) ShowBanner();
  if (DoorState.TimeoutRun >= 13 && CarrierOk())
    WriteColourLn("Try again when you have time to play the game!", 4, true);
  if (MinutesLeft() <= 2 && CarrierOk())
    WriteColourLn("You have used all your allotted time!", 4, true);
  CarrierOk();
  WriteColourLn("Thank you for playing Quibblemore!", 1, false);
  if (!DoorState.LocalMode) WriteColourLn("Returning to TORVANEX.  Please stand by...", 1, true);
  DoorNewLine();
  RecordClose(QuestionFile);
  IOResult();
  SetTextAttribute(StartupAttribute());
  Halt(0);
}
