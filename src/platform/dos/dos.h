// DOS services on Linux: file handles with the access-and-sharing byte, the
// share matrix held between processes, DOS names, find-first, version, date
// and time, the standard-output character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_errors.h"

using DosHandle = uint16_t;

// Open mode byte: bits 0-2 access, bits 4-6 sharing.
constexpr uint8_t DosAccessRead = 0x00;
constexpr uint8_t DosAccessWrite = 0x01;
constexpr uint8_t DosAccessReadWrite = 0x02;
constexpr uint8_t DosShareCompat = 0x00;
constexpr uint8_t DosShareDenyAll = 0x10;
constexpr uint8_t DosShareDenyWrite = 0x20;
constexpr uint8_t DosShareDenyRead = 0x30;
constexpr uint8_t DosShareDenyNone = 0x40;

// Attributes for create and find-first.
constexpr uint8_t DosAttrReadOnly = 0x01;
constexpr uint8_t DosAttrHidden = 0x02;
constexpr uint8_t DosAttrSystem = 0x04;
constexpr uint8_t DosAttrVolume = 0x08;
constexpr uint8_t DosAttrDirectory = 0x10;
constexpr uint8_t DosAttrArchive = 0x20;

// Each returns 0 or a DOS error number. File handles start at 5; 0-4 stand
// for the standard devices, which file calls refuse with 6. Open and create
// take files only: a folder, a FIFO, a device or a socket at the name is
// refused with 5, and the open never waits for one.
uint16_t DosOpen(std::string_view name, uint8_t mode, DosHandle& handle);                 // 3Dh
uint16_t DosCreate(std::string_view name, uint8_t attributes, DosHandle& handle);         // 3Ch
uint16_t DosRead(DosHandle handle, void* buffer, uint16_t count, uint16_t& done);         // 3Fh
uint16_t DosWrite(DosHandle handle, const void* buffer, uint16_t count, uint16_t& done);  // 40h
// method 0 from the start, 1 from the current place, 2 from the end.
uint16_t DosSeek(DosHandle handle, int32_t offset, uint8_t method, uint32_t& position);  // 42h
uint16_t DosClose(DosHandle handle);                                                     // 3Eh
// Flushes the handle's data to the disk (for writers that rename into place).
uint16_t DosCommit(DosHandle handle);  // 68h
// Deletes files only: a folder, a read-only file or anything that is not a
// file (a link included) is refused with 5.
uint16_t DosDelete(std::string_view name);  // 41h
// Unlike DOS, an existing target is replaced in one step; a read-only one,
// or one that is not a file, is refused with 5, and a replaced one keeps its
// mode, owner and group. The target's folder is synced before it returns, so
// the new name survives a power cut.
uint16_t DosRename(std::string_view from, std::string_view to);  // 56h

struct DosVersionInfo {
  uint8_t Major;
  uint8_t Minor;
};
DosVersionInfo DosVersion();  // 30h; 5.0 unless the setting says otherwise

struct DosFound {
  uint8_t Attributes = 0;
  uint32_t Size = 0;
  std::string Name;  // as stored on the host
  // The search find-next goes on with, as DOS keeps it in the DTA.
  std::string Pattern;
  uint8_t SearchAttributes = 0;
};
// First entry matching `pattern` (a name, possibly with * and ?), with the
// search attributes (63 matches directories too). 18 (no more files), or 3
// for a folder that is missing or holds a wildcard.
uint16_t DosFindFirst(std::string_view pattern, uint8_t attributes, DosFound& found);
// 4Fh: the entry after `found` in the same search: the one spelt as asked
// first, then the others by name, so that entries made or removed during a
// search neither repeat nor hide the rest. 18 when there are no more.
uint16_t DosFindNext(DosFound& found);
// 39h: makes a folder; 5 when anything stands at the name, 3 when the folder
// it would go in is missing.
uint16_t DosMakeDirectory(std::string_view name);

void DosGetDate(uint16_t& year, uint8_t& month, uint8_t& day, uint8_t& day_of_week);    // 2Ah
void DosGetTime(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths);  // 2Ch

// 02h: one character to standard output (the local screen). A Ctrl-C waiting
// on the local keyboard is taken and the Ctrl-C handler runs.
void DosWriteChar(uint8_t c);
void DosSetCtrlCHandler(void (*handler)());

// The host path a DOS name resolves to (for messages); empty when the drive
// is not mapped.
std::string DosHostPath(std::string_view name);
// The host folder the running program was loaded from, as DOS keeps the
// program's path behind its environment; empty when it cannot be known.
std::string DosProgramFolder();
// What a sysop can do about a name DOS cannot reach, such as "drive C: is not
// mapped: set ZORBELIX_DRIVE_C"; empty when there is nothing to say.
std::string DosNameAdvice(std::string_view name);

// Exclusive advisory lock on a whole file, held across processes until
// unlocked or the handle closes; waits for it. For read-modify-write cycles.
// The lock belongs to the handle: a second handle of the same process waits
// as another process would. Data and share tests are not affected.
uint16_t DosLockExclusive(DosHandle handle);
uint16_t DosUnlock(DosHandle handle);
// The same lock, waited for at most `max_ms` milliseconds of host time (0:
// one try): 33 (lock violation) while another still holds it. A safe point
// between tries lets a termination signal end the program.
uint16_t DosLockExclusiveWithin(DosHandle handle, int max_ms);
// Opens the file that carries a lock for reading and writing, made when
// missing, in one step. Refused with 5 when a link, a folder or anything but
// a file stands at the name, or the file may not be written. With Leave, a
// missing one stays missing (2), for a caller that only asks whether it
// could be opened.
enum class MissingLockFile { Make, Leave };
uint16_t DosOpenLockFile(std::string_view name, DosHandle& handle,
                         MissingLockFile missing = MissingLockFile::Make);

// 5Bh: creates a file only where nothing stands at the name (80 otherwise,
// a dangling link included).
uint16_t DosCreateNew(std::string_view name, uint8_t attributes, DosHandle& handle);
// 60h: the full name of the file that `name` stands for, every symbolic link
// on the way resolved, as a rooted host path that the file calls take. A
// missing file's true name is where it would be made.
uint16_t DosTrueName(std::string_view name, std::string& true_name);

// Closes every handle and forgets the Ctrl-C handler; for start-up and tests.
void ResetDos();
