#include "app/check.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/data_folder.h"
#include "app/program.h"
#include "app/settings.h"
#include "core/door_state.h"
#include "core/file_names.h"
#include "core/sysop.h"
#include "door/bbs_dropfile.h"
#include "door/dropfile.h"
#include "door/dropfile_formats.h"
#include "game/questionfile.h"
#include "platform/config/config.h"
#include "platform/dos/dos.h"
#include "platform/line/line_setting.h"
#include "platform/line/line_stack.h"
#include "platform/runtime/host_user.h"
#include "platform/runtime/path.h"
#include "platform/sysop/sysop_log.h"
#include "platform/textfile/textfile.h"
#include "topten/topten.h"

namespace {
constexpr uint8_t kAnyEntry = 63;
// The check's own file, made to prove that a folder takes new ones: the
// first free one of ZORBELIX.$C0 .. ZORBELIX.$C9.
constexpr const char* kTryName = "ZORBELIX.$C";

std::string ThisUser() { return "this user (" + HostUserName() + ")"; }

// The folder the door works in, as a rooted host path with its separator.
std::string CurrentFolder() {
  std::string true_name;
  if (DosTrueName(QuestionFileName, true_name) != 0) return std::string();
  return true_name.substr(0, true_name.rfind('/') + 1);
}

// A DOS name as the sysop knows it: its host path, rooted at the current
// folder when relative; the DOS name itself where it leads nowhere.
std::string Shown(const PString& name) {
  std::string host = DosHostPath(name.view());
  if (host.empty()) return name.str();
  return host[0] == '/' ? host : CurrentFolder() + host;
}

// A folder (empty for the current one, or ending in a separator) by its true
// name when it is there, without the separator behind it.
std::string FolderShown(const PString& folder) {
  std::string true_name;
  std::string shown = DosTrueName((folder + QuestionFileName).view(), true_name) == 0
                          ? true_name.substr(0, true_name.rfind('/') + 1)
                          : Shown(folder.empty() ? PString("./") : folder);
  while (shown.size() > 1 && (shown.back() == '/' || shown.back() == '\\')) shown.pop_back();
  return shown;
}

PString FolderOf(const PString& name) { return SplitDosPath(name).Directory; }

bool IsMissing(uint16_t code) { return code == DosErrFileNotFound || code == DosErrPathNotFound; }

std::string WithoutStop(std::string line) {
  if (!line.empty() && line.back() == '.') line.pop_back();
  return line;
}

// 0 when `folder` can take a new file, else the DOS error of the make. The
// file made is the check's own and is removed at once; `left` names it in
// the rare case that it could not be.
uint16_t TryNewFile(const PString& folder, PString& left) {
  left = PString();
  uint16_t error = DosErrFileExists;
  for (char digit = '0'; digit <= '9' && error == DosErrFileExists; ++digit) {
    PString made = folder + kTryName + digit;
    DosHandle handle;
    error = DosCreateNew(made.view(), 0, handle);
    if (error != 0) continue;
    DosClose(handle);
    if (DosDelete(made.view()) != 0) left = made;
  }
  return error;
}

class Findings {
 public:
  explicit Findings(std::ostream& out) : out_(out) {}

  void Problem(const std::string& what, const std::string& to_do) {
    out_ << "zorbelix --check: " << what << ": " << to_do << ".\n";
    ++problems_;
  }
  void Warning(const std::string& line) { out_ << "zorbelix --check: warning: " << line << "\n"; }
  // `what` failed on `name` with a DOS error: the error in words, then the
  // drive's advice where the name needs a drive mapped, else `to_do`.
  void FileProblem(const std::string& what, const PString& name, uint16_t code,
                   const std::string& to_do) {
    std::string advice = DosNameAdvice(name.view());
    Problem(what + " (" + DosErrorText(code).str() + ")", advice.empty() ? to_do : advice);
  }
  // `folder` (what it is for, its DOS name, and the setting that names it
  // if any) can take a new file.
  void FolderTakesNewFiles(const std::string& role, const PString& folder,
                           const std::string& origin = std::string()) {
    PString left;
    uint16_t error = TryNewFile(folder, left);
    std::string shown = FolderShown(folder);
    std::string what = role + " " + shown + (origin.empty() ? "" : " (" + origin + ")");
    if (!left.empty())
      Problem("the check's own file " + Shown(left) + " could not be removed", "remove it");
    if (error == DosErrPathNotFound)
      FileProblem(what + " cannot take new files", folder, error, "create it as a folder");
    else if (error != 0)
      FileProblem(what + " cannot take new files", folder, error,
                  "make it writable by " + ThisUser() + ": chown " + HostUserName() + " " + shown +
                      "; chmod u+w " + shown);
  }

  int Count() const { return problems_; }

 private:
  std::ostream& out_;
  int problems_ = 0;
};

void CheckSettings(const SettingsResult& result, Findings& findings) {
  for (const std::string& warning : result.Warnings) findings.Warning(warning);
  for (const std::string& error : result.Errors)
    findings.Problem(WithoutStop(error), "correct it (zorbelix --help lists every setting)");
}

// The questions, where a visit finds them; how many there are.
int32_t CheckQuestionFile(const DataFilesRecord& files, Findings& findings) {
  int32_t records = 0;
  uint16_t error = OpenQuestionRecords(files.QuestionFile, records);
  if (error == 0) {
    RecordClose(QuestionFile);
    IOResult();
  }
  std::string shown = Shown(files.QuestionFile);
  if (error == DosErrFileNotFound) {
    std::string places;
    for (const PString& folder : QuestionFileFolders())
      places += (places.empty() ? "" : ", ") + FolderShown(folder);
    findings.Problem(
        std::string("the question file ") + QuestionFileName + " is in none of " + places,
        "put one in one of them (zorbelix-questions builds one)");
  } else if (error != 0) {
    findings.FileProblem("the question file " + shown + " cannot be read", files.QuestionFile,
                         error, "make it a file " + ThisUser() + " can read");
  } else if (records == 0) {
    findings.Problem("the question file " + shown + " holds no whole question (each is " +
                         std::to_string(QuestionRecordSize) + " bytes)",
                     "build it again with zorbelix-questions");
  }
  return records;
}

// Both bulletins are read (the BBS shows them as this user too) and replaced
// by a rename; the lock is opened for writing beside them.
void CheckBulletins(Findings& findings) {
  const PString bulletins[] = {PlainBulletinName(), ColourBulletinName()};
  const PString lock = BulletinSideName(LockExtension);
  // A bulletin that is a link is written where it leads, the lock where it is.
  std::vector<PString> folders = {FolderOf(lock)};
  for (const PString& bulletin : bulletins) {
    std::string target;
    if (DosTrueName(bulletin.view(), target) == 0)
      folders.push_back(PString(target.substr(0, target.rfind('/') + 1)));
  }
  std::vector<std::string> tried;
  for (const PString& folder : folders) {
    std::string shown = FolderShown(folder);
    if (std::find(tried.begin(), tried.end(), shown) != tried.end()) continue;
    tried.push_back(shown);
    findings.FolderTakesNewFiles("the bulletins' folder", folder);
  }
  // A missing file is made by a visit; a missing folder is told above.
  for (const PString& bulletin : bulletins) {
    DosHandle handle;
    uint16_t error = DosOpen(bulletin.view(), DosAccessRead | DosShareDenyNone, handle);
    if (error == 0) DosClose(handle);
    DosFound found;
    if (error != 0 && !IsMissing(error))
      findings.FileProblem("the bulletin " + Shown(bulletin) + " cannot be read", bulletin, error,
                           "make it a file " + ThisUser() + " can read and write");
    else if (error == 0 && DosFindFirst(bulletin.view(), kAnyEntry, found) == 0 &&
             (found.Attributes & DosAttrReadOnly))
      findings.Problem("the bulletin " + Shown(bulletin) + " is read-only, and a visit replaces it",
                       "make it writable (chmod u+w " + Shown(bulletin) + ")");
  }
  DosHandle handle;
  uint16_t error = DosOpenLockFile(lock.view(), handle, MissingLockFile::Leave);
  if (error == 0) DosClose(handle);
  if (error != 0 && !IsMissing(error))
    findings.FileProblem("the lock file " + Shown(lock) + " cannot be opened for writing", lock,
                         error, "remove it (a visit makes it again)");
}

// A log file is opened for appending and made when missing; here it is
// opened for writing only when it is there, else its folder is tried.
void CheckLog(Findings& findings) {
  if (DoorSettings.Log != LogChoice::File) return;
  PString log(DoorSettings.LogPath);
  std::string origin = SettingInForceText("ZORBELIX_LOG");
  DosHandle handle;
  uint16_t error = DosOpen(log.view(), DosAccessWrite | DosShareDenyNone, handle);
  if (error == 0) {
    DosClose(handle);
  } else if (error == DosErrAccessDenied && IsADeviceForTheLog(DoorSettings.LogPath)) {
    // A device DOS does not open as a file, and the log may be one.
  } else if (IsMissing(error)) {
    findings.FolderTakesNewFiles("the log's folder", FolderOf(log), origin);
  } else {
    findings.FileProblem(
        "the log " + Shown(log) + " (" + origin + ") cannot be opened for appending", log, error,
        "make it a file " + ThisUser() + " can write");
  }
}

void CheckComLines(Findings& findings) {
  for (std::size_t p = 0; p < Config().ComPorts.size(); ++p) {
    ParsedLineSetting parsed = ParseLineSetting(Config().ComPorts[p].Line);
    if (!parsed.Setting || parsed.Setting->Kind != LineKind::Device) continue;
    const std::string& path = parsed.Setting->Path;
    std::string what = "the serial device " + path + " (" +
                       SettingInForceText("ZORBELIX_COM" + std::to_string(p + 1)) + ")";
    switch (DeviceLineAccess(path)) {
      case DeviceAccess::Usable:
        break;
      case DeviceAccess::Missing:
        findings.Problem(what + " is not there", "name the device the modem or cable is on");
        break;
      case DeviceAccess::NotADevice:
        findings.Problem(what + " is not a device", "name the device the modem or cable is on");
        break;
      case DeviceAccess::Refused:
        findings.Problem(what + " cannot be opened for reading and writing by " + ThisUser(),
                         "give it access, usually by adding it to the device's group (ls -l " +
                             path + " shows the group)");
        break;
    }
  }
}

// The drop file, as a visit finds and reads it; what the all-well line says
// of it.
std::string CheckDropFile(const DoorOptions& options, Findings& findings) {
  if (options.Guest) return "no drop file (--guest)";
  bool given = options.DropFile.has_value();
  if (given)
    DoorState.DropFileName = PString(*options.DropFile);
  else
    FindDropFile();
  const PString& name = DoorState.DropFileName;
  std::vector<std::string> lines;
  uint16_t error = ReadDropFileLines(name, lines);
  if (error == DropFileTooLarge) {
    findings.Problem("the drop file " + Shown(name) + " is larger than 64 KiB",
                     "no BBS writes one so large, so see what does");
    return {};
  }
  // Without -d, a QXDOORS.DAT that cannot be read is none, as a visit
  // takes it: /L plays without one.
  bool none = error != 0 && !given && DropFileFormatByName(name.str()) == DropFileFormat::QxDoors;
  if (none && DoorState.LocalMode) return "no drop file (/L)";
  if (none && error == DosErrFileNotFound) {
    std::string names;
    for (const char* n : DropFileNames) names += std::string(n) + ", ";
    names += std::string(BbsDropFileNames[0]) + " and " + BbsDropFileNames[1];
    findings.Problem(
        "no drop file in " + FolderShown(PString()) + " (looked for " + names + ", in any case)",
        "a BBS writes one before each visit, so run zorbelix --check in a node's "
        "folder or name one with -d (--guest and /L need none)");
    return {};
  }
  std::string shown = Shown(name);
  if (error != 0) {
    findings.FileProblem("the drop file " + shown + " cannot be read", name, error,
                         given && IsMissing(error)
                             ? "give -d the file the BBS writes before each visit"
                             : "make it a file " + ThisUser() + " can read");
    return {};
  }
  DropFileFormat format = DropFileFormatOf(name.view(), lines);
  DropFileFacts facts;
  std::optional<DropFileProblem> problem;
  if (format == DropFileFormat::Door32)
    problem = ReadDoor32(lines, DoorSettings.NamesFrom, DoorSettings.TimeLeftUnit, facts);
  else if (format == DropFileFormat::DoorSys)
    problem = ReadDoorSys(lines, DoorSettings.NamesFrom, facts);
  if (problem)
    findings.Problem("the drop file " + shown + " " + DropFileProblemText(*problem),
                     std::string("see that the BBS writes a whole ") + DropFileFormatName(format));
  return "drop file " + shown;
}

std::string LogText() {
  switch (DoorSettings.Log) {
    case LogChoice::File:
      return "log " + Shown(PString(DoorSettings.LogPath));
    case LogChoice::StandardError:
      return "log on standard error";
    case LogChoice::Syslog:
      return "log to syslog";
    case LogChoice::None:
      return "no log";
    case LogChoice::Default:
      break;
  }
  return "log on standard error (the default)";
}
}  // namespace

int CheckTheSetUp(const DoorOptions& options, std::ostream& out) {
  Findings findings(out);
  CheckSettings(LoadDoorSettings(options), findings);
  std::vector<PString> parameters;
  for (const std::string& a : options.DosParameters) parameters.emplace_back(std::string_view(a));
  ParseCommandLine(parameters);

  // The files a visit looks for through the data folder wait until it can
  // be used: each would only say so again.
  std::string data, questions, bulletins;
  if (PString why = DataFolderProblem(); !why.empty()) {
    findings.Problem("the data folder " + Shown(PString(DoorSettings.DataFolder)) + " (" +
                         DoorSettings.DataFolderOrigin + ") cannot be used: " + why.str(),
                     "make it a folder " + ThisUser() + " can read, or name another");
  } else {
    DataFilesRecord files = FindDataFiles();
    data = DoorSettings.DataFolder.empty() ? "no data folder"
                                           : "data folder " + FolderShown(DataFolder());
    int32_t records = CheckQuestionFile(files, findings);
    questions = "question file " + Shown(files.QuestionFile) + " (" + std::to_string(records) +
                (records == 1 ? " question)" : " questions)");
    ChooseBulletinNames(files);
    CheckBulletins(findings);
    bulletins = "bulletins " + Shown(PlainBulletinName()) + " and " + Shown(ColourBulletinName());
  }
  CheckLog(findings);
  CheckComLines(findings);
  std::string drop_file = CheckDropFile(options, findings);

  if (findings.Count() == 0)
    out << "zorbelix --check: all is well: " << data << "; " << questions << "; " << bulletins
        << "; " << LogText() << "; " << drop_file << ".\n";
  out.flush();
  return findings.Count() == 0 ? 0 : 1;
}
