// The share-aware text file driver: a device for the text-file service that
// opens its files through DOS with an explicit access-and-sharing mode, so
// that several nodes can use the same files at once.
#pragma once

#include <cstdint>

#include "platform/runtime/pstring.h"
#include "platform/textfile/textfile.h"

using ShareKind = uint8_t;
constexpr ShareKind ReadDenyWrite = 0;
constexpr ShareKind WriteDenyAll = 1;
constexpr ShareKind ReadWriteCompat = 2;  // the resting mode
constexpr ShareKind ReadDenyNone = 3;
constexpr ShareKind WriteDenyNone = 4;

// The DOS error of the last refused open or create.
extern uint16_t LastOpenError;

// Sets DosOpenMode for the kind, by the DOS version asked afresh each time;
// a kind above 4 changes nothing.
void SetShareMode(ShareKind kind);

// Binds the record to the name and to this driver, closed; opens nothing.
void AssignShared(TextFileRecord& record, PString name);

// TextRewrite of a file that must not exist yet: refused with 80 when
// anything stands at the name, so nothing is written through a link.
void RewriteNew(TextFileRecord& record);

// The device operations, called by the text-file service. SharedRead
// returns the DOS error of a refused read.
uint16_t SharedOpen(TextFileRecord& record);
uint16_t SharedRead(TextFileRecord& record);
uint16_t SharedWrite(TextFileRecord& record);
uint16_t SharedFlush(TextFileRecord& record);
uint16_t SharedClose(TextFileRecord& record);

// Places the file position where appended text starts: on the first Ctrl-Z
// of the last 128-byte block, else at the end.
void SeekAppendPoint(uint16_t handle);

// No open error remembered; for start-up and tests.
void ResetSharedFiles();
