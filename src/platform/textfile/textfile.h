// The buffered text-file service and the record-file service. Text records
// call a device's operations (open, in/out, flush, close); errors become a
// pending I/O result that IOResult reads and clears. While a result is
// pending, further operations do nothing.
#pragma once

#include <cstdint>

#include "platform/runtime/pstring.h"

// The open mode byte that the next DOS open of a record file (and of a device
// that asks for it) uses; rests at 2 (read and write, compatibility).
extern uint8_t DosOpenMode;

// I/O result codes of the service itself (DOS errors pass through as they are).
constexpr uint16_t IoDiskRead = 100;  // a record read came up short
constexpr uint16_t IoDiskWrite = 101;
constexpr uint16_t IoFileNotAssigned = 102;
constexpr uint16_t IoFileNotOpen = 103;
constexpr uint16_t IoNotOpenForInput = 104;
constexpr uint16_t IoNotOpenForOutput = 105;

enum class TextMode : uint16_t { Closed, Input, Output, Append };

constexpr std::size_t TextBufferSize = 128;
// Room for the longest host path and its zero.
constexpr std::size_t TextNameCapacity = 4096;

struct TextFileRecord;
using TextDeviceOperation = uint16_t (*)(TextFileRecord& record);

struct TextFileRecord {
  uint16_t Handle = 0xFFFF;
  TextMode Mode = TextMode::Closed;
  uint16_t BufferSize = TextBufferSize;
  uint16_t BufferPosition = 0;
  uint16_t BufferEnd = 0;
  uint8_t* BufferPointer = nullptr;
  TextDeviceOperation OpenOperation = nullptr;
  TextDeviceOperation InOutOperation = nullptr;
  TextDeviceOperation FlushOperation = nullptr;
  TextDeviceOperation CloseOperation = nullptr;
  char Name[TextNameCapacity] = {};
  uint8_t Buffer[TextBufferSize] = {};
};

// Open for reading, rewriting, appending: closes the record first if open,
// sets the mode, position and end 0, calls the open operation; a non-zero
// result is left pending and the record goes back to closed.
void TextReset(TextFileRecord& f);
void TextRewrite(TextFileRecord& f);
void TextAppend(TextFileRecord& f);
// Reads up to `max_length` characters of a line, stopping at CR, LF or Ctrl-Z,
// then skips the rest of the line: up to and including CR LF, a CR, or a LF.
void TextReadLn(TextFileRecord& f, PString& line, std::size_t max_length = 255);
// True when the next character is Ctrl-Z or there is no more data.
bool TextEof(TextFileRecord& f);
void TextWrite(TextFileRecord& f, const PString& text);
void TextWriteLn(TextFileRecord& f, const PString& text);  // text, CR, LF
// Closing a record that is not open leaves IoFileNotOpen pending.
void TextClose(TextFileRecord& f);

// Reads and clears the pending result.
uint16_t IOResult();
// Leaves a result pending (for devices and tests).
void SetIOResult(uint16_t code);

struct RecordFile {
  uint16_t Handle = 0xFFFF;
  bool IsOpen = false;
  uint16_t RecordSize = 0;
  char Name[TextNameCapacity] = {};
};

void RecordAssign(RecordFile& f, const PString& name);
// Opens with DosOpenMode.
void RecordReset(RecordFile& f, uint16_t record_size);
// Whole records in the file (a remainder is dropped); -1 with a result pending.
int32_t RecordFileSize(RecordFile& f);
void RecordSeek(RecordFile& f, int32_t record);
// One record; a short read leaves IoDiskRead pending.
void RecordRead(RecordFile& f, void* buffer);
void RecordClose(RecordFile& f);

// DosOpenMode back to 2, no result pending; for start-up and tests.
void ResetTextFiles();
