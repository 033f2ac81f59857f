// The buffered text-file service and the record-file service, as a DOS
// program's run-time gives them: text records call their device's
// operations; every error becomes one pending result that blocks further
// operations until the program reads it.
#include "platform/textfile/textfile.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "platform/dos/dos.h"

uint8_t DosOpenMode = DosAccessReadWrite | DosShareCompat;

namespace {
constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kCtrlZ = 26;
// Stands for "the read failed" beside the byte values.
constexpr int kFailed = -1;

uint16_t g_io_result = 0;

bool Pending() { return g_io_result != 0; }

void Fail(uint16_t code) {
  if (code != 0) g_io_result = code;
}

uint8_t* BufferOf(TextFileRecord& f) {
  return f.BufferPointer != nullptr ? f.BufferPointer : f.Buffer;
}

bool IsOpenForOutput(const TextFileRecord& f) {
  return f.Mode == TextMode::Output || f.Mode == TextMode::Append;
}

uint16_t Call(TextDeviceOperation operation, TextFileRecord& f) {
  return operation != nullptr ? operation(f) : 0;
}

// The next character without taking it: the device refills an empty buffer,
// and a buffer that stays empty reads as Ctrl-Z, the end of the file.
int PeekChar(TextFileRecord& f) {
  if (f.BufferPosition >= f.BufferEnd) {
    if (uint16_t code = Call(f.InOutOperation, f)) {
      Fail(code);
      return kFailed;
    }
    if (f.BufferPosition >= f.BufferEnd) return kCtrlZ;
  }
  return BufferOf(f)[f.BufferPosition];
}

bool ReadyForInput(TextFileRecord& f) {
  if (Pending()) return false;
  if (f.Mode != TextMode::Input) {
    Fail(IoNotOpenForInput);
    return false;
  }
  return true;
}

// Hands a full buffer to the device; false once the device has failed.
bool HandOverIfFull(TextFileRecord& f) {
  if (f.BufferPosition < f.BufferSize) return true;
  uint16_t code = Call(f.InOutOperation, f);
  Fail(code);
  return code == 0 && f.BufferPosition < f.BufferSize;
}

// Puts the characters into the buffer, handing it to the device each time it
// fills; false once the device has failed. A device that failed may have left
// the buffer full, so a full buffer is handed over again before any store.
bool PutChars(TextFileRecord& f, std::string_view text) {
  uint8_t* buffer = BufferOf(f);
  for (char c : text) {
    if (!HandOverIfFull(f)) return false;
    buffer[f.BufferPosition++] = static_cast<uint8_t>(c);
    if (!HandOverIfFull(f)) return false;
  }
  return true;
}

enum class LineEnd { None, CrLf };

void WriteStatement(TextFileRecord& f, std::string_view text, LineEnd end) {
  if (Pending()) return;
  if (!IsOpenForOutput(f)) {
    Fail(IoNotOpenForOutput);
    return;
  }
  if (!PutChars(f, text)) return;
  if (end == LineEnd::CrLf && !PutChars(f, "\r\n")) return;
  Fail(Call(f.FlushOperation, f));
}

void Open(TextFileRecord& f, TextMode mode) {
  if (Pending()) return;
  if (f.OpenOperation == nullptr) {
    Fail(IoFileNotAssigned);
    return;
  }
  if (f.Mode != TextMode::Closed) {
    TextClose(f);
    if (Pending()) return;
  }
  f.Mode = mode;
  f.BufferPosition = 0;
  f.BufferEnd = 0;
  if (uint16_t code = f.OpenOperation(f)) {
    f.Mode = TextMode::Closed;
    Fail(code);
  }
}

void CopyName(char (&field)[TextNameCapacity], std::string_view name) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name.data(), std::min(name.size(), sizeof field - 1));
}

std::string_view NameOf(const RecordFile& f) {
  return std::string_view(f.Name, strnlen(f.Name, sizeof f.Name));
}

bool ReadyRecord(RecordFile& f) {
  if (Pending()) return false;
  if (!f.IsOpen) {
    Fail(IoFileNotOpen);
    return false;
  }
  return true;
}
}  // namespace

void TextReset(TextFileRecord& f) { Open(f, TextMode::Input); }
void TextRewrite(TextFileRecord& f) { Open(f, TextMode::Output); }
void TextAppend(TextFileRecord& f) { Open(f, TextMode::Append); }

void TextReadLn(TextFileRecord& f, PString& line, std::size_t max_length) {
  line = PString();
  if (!ReadyForInput(f)) return;
  std::size_t limit = std::min(max_length, PString::MaxLength);
  int c;
  while ((c = PeekChar(f)) != kFailed && c != kCr && c != kLf && c != kCtrlZ &&
         line.size() < limit) {
    line += static_cast<char>(c);
    ++f.BufferPosition;
  }
  // The rest of the line is skipped. Unlike DOS, a line may end in CR LF, a
  // lone CR or a lone LF, since files written on Linux end their lines in LF.
  while ((c = PeekChar(f)) != kFailed && c != kCtrlZ) {
    ++f.BufferPosition;
    if (c == kLf) return;
    if (c == kCr) {
      if (PeekChar(f) == kLf) ++f.BufferPosition;
      return;
    }
  }
}

bool TextEof(TextFileRecord& f) {
  if (!ReadyForInput(f)) return true;
  int c = PeekChar(f);
  return c == kFailed || c == kCtrlZ;
}

void TextWrite(TextFileRecord& f, const PString& text) {
  WriteStatement(f, text.view(), LineEnd::None);
}
void TextWriteLn(TextFileRecord& f, const PString& text) {
  WriteStatement(f, text.view(), LineEnd::CrLf);
}

void TextClose(TextFileRecord& f) {
  if (Pending()) return;
  if (f.Mode == TextMode::Closed) {
    Fail(IoFileNotOpen);
    return;
  }
  // The rest of an output buffer goes to the device first; the device is
  // closed even when that fails, and the first error is the one kept.
  uint16_t code = IsOpenForOutput(f) ? Call(f.InOutOperation, f) : 0;
  uint16_t closed = Call(f.CloseOperation, f);
  f.Mode = TextMode::Closed;
  Fail(code != 0 ? code : closed);
}

uint16_t IOResult() {
  uint16_t code = g_io_result;
  g_io_result = 0;
  return code;
}

void SetIOResult(uint16_t code) { g_io_result = code; }

void RecordAssign(RecordFile& f, const PString& name) {
  f.Handle = 0xFFFF;
  f.IsOpen = false;
  f.RecordSize = 0;
  CopyName(f.Name, name.view());
}

void RecordReset(RecordFile& f, uint16_t record_size) {
  assert(record_size > 0);
  if (Pending()) return;
  if (f.IsOpen) {
    DosClose(f.Handle);
    f.IsOpen = false;
  }
  DosHandle handle;
  if (uint16_t code = DosOpen(NameOf(f), DosOpenMode, handle)) {
    f.Handle = 0xFFFF;
    Fail(code);
    return;
  }
  f.Handle = handle;
  f.RecordSize = record_size;
  f.IsOpen = true;
}

int32_t RecordFileSize(RecordFile& f) {
  if (!ReadyRecord(f)) return -1;
  // The size from the end, then back to where the file stood.
  uint32_t here = 0, size = 0, back = 0;
  uint16_t code = DosSeek(f.Handle, 0, 1, here);
  if (code == 0) code = DosSeek(f.Handle, 0, 2, size);
  if (code == 0) code = DosSeek(f.Handle, static_cast<int32_t>(here), 0, back);
  if (code != 0) {
    Fail(code);
    return -1;
  }
  return static_cast<int32_t>(size / f.RecordSize);
}

void RecordSeek(RecordFile& f, int32_t record) {
  if (!ReadyRecord(f)) return;
  int64_t offset = static_cast<int64_t>(record) * f.RecordSize;
  if (offset < INT32_MIN || offset > INT32_MAX) {
    Fail(DosErrSeek);
    return;
  }
  uint32_t position;
  Fail(DosSeek(f.Handle, static_cast<int32_t>(offset), 0, position));
}

void RecordRead(RecordFile& f, void* buffer) {
  if (!ReadyRecord(f)) return;
  uint16_t done = 0;
  if (uint16_t code = DosRead(f.Handle, buffer, f.RecordSize, done)) {
    Fail(code);
    return;
  }
  if (done < f.RecordSize) Fail(IoDiskRead);
}

void RecordClose(RecordFile& f) {
  if (!ReadyRecord(f)) return;
  uint16_t code = DosClose(f.Handle);
  f.Handle = 0xFFFF;
  f.IsOpen = false;
  Fail(code);
}

void ResetTextFiles() {
  DosOpenMode = DosAccessReadWrite | DosShareCompat;
  g_io_result = 0;
}
