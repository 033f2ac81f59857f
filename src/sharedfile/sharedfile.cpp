#include "sharedfile/sharedfile.h"

#include <cstring>
#include <string_view>

#include "platform/dos/dos.h"

uint16_t LastOpenError = 0;

namespace {
constexpr uint16_t kNoHandle = 0xFFFF;
constexpr uint8_t kCtrlZ = 26;
constexpr uint32_t kBlockSize = 128;

constexpr uint8_t kModeDos3[5] = {0x20, 0x11, 0x02, 0x40, 0x41};
constexpr uint8_t kModeDos2[5] = {0x00, 0x01, 0x02, 0x00, 0x01};

void OpenForKind(TextFileRecord& record, std::string_view name) {
  DosHandle handle;
  if (uint16_t code = DosOpen(name, DosOpenMode, handle)) {
    record.Handle = kNoHandle;
    LastOpenError = code;
  } else {
    record.Handle = handle;
  }
}

// Set while RewriteNew opens: the create is of a new file only.
bool g_create_new = false;

void CreateFile(TextFileRecord& record, std::string_view name) {
  DosHandle handle;
  uint16_t code = g_create_new ? DosCreateNew(name, 0, handle) : DosCreate(name, 0, handle);
  if (code != 0) {
    record.Handle = kNoHandle;
    LastOpenError = code;
  } else {
    record.Handle = handle;
  }
}
}  // namespace

void SetShareMode(ShareKind kind) {
  DosVersionInfo version = DosVersion();
  if (kind == ReadWriteCompat) {
    DosOpenMode = kModeDos3[kind];
  } else if (kind <= WriteDenyNone) {
    DosOpenMode = kModeDos2[kind];
    if (version.Major >= 3) DosOpenMode = kModeDos3[kind];
  }
}

void AssignShared(TextFileRecord& record, PString name) {
  record.Handle = kNoHandle;
  record.Mode = TextMode::Closed;
  record.BufferSize = TextBufferSize;
  record.BufferPointer = record.Buffer;
  record.OpenOperation = SharedOpen;
  // The whole name, not its first 65 characters: cutting a long display path
  // would silently read or write another file.
  std::memset(record.Name, 0, sizeof record.Name);
  std::memcpy(record.Name, name.data(), name.size());
}

uint16_t SharedOpen(TextFileRecord& record) {
  record.CloseOperation = SharedClose;
  record.FlushOperation = SharedFlush;
  std::string_view name(record.Name, strnlen(record.Name, sizeof record.Name));
  if (record.Mode == TextMode::Input) {
    SetShareMode(ReadDenyNone);
    OpenForKind(record, name);
    record.InOutOperation = SharedRead;
  } else if (record.Mode == TextMode::Output) {
    CreateFile(record, name);
    record.InOutOperation = SharedWrite;
  } else {
    // Read and write, because the end of the file is read back.
    SetShareMode(ReadWriteCompat);
    OpenForKind(record, name);
    if (record.Handle == kNoHandle)
      CreateFile(record, name);
    else
      SeekAppendPoint(record.Handle);
    record.Mode = TextMode::Output;
    record.InOutOperation = SharedWrite;
  }
  record.BufferPosition = 0;
  record.BufferEnd = 0;
  uint16_t result = record.Handle == kNoHandle ? LastOpenError : 0;
  SetShareMode(ReadWriteCompat);
  return result;
}

void SeekAppendPoint(uint16_t handle) {
  uint32_t size = 0;
  DosSeek(handle, 0, 2, size);
  if (size == 0) return;
  // The 128-byte block that holds the last byte. All 32 bits are kept, so
  // that files of 16 MiB and more append at their end too.
  uint32_t block_start = (size - 1) & ~(kBlockSize - 1);
  uint32_t position;
  DosSeek(handle, static_cast<int32_t>(block_start), 0, position);
  uint8_t block[kBlockSize];
  uint16_t count = 0;
  DosRead(handle, block, sizeof block, count);
  uint32_t point = block_start + count;
  for (uint16_t i = 0; i < count; ++i) {
    if (block[i] == kCtrlZ) {
      point = block_start + i;
      break;
    }
  }
  DosSeek(handle, static_cast<int32_t>(point), 0, position);
}

uint16_t SharedRead(TextFileRecord& record) {
  uint16_t count = 0;
  // A read that DOS refuses is an error, not the end of the file: a reader
  // that took it for the end would take a list cut short for the whole.
  uint16_t code = DosRead(record.Handle, record.BufferPointer, record.BufferSize, count);
  record.BufferEnd = code != 0 ? 0 : count;
  record.BufferPosition = 0;
  return code;
}

void RewriteNew(TextFileRecord& record) {
  g_create_new = true;
  TextRewrite(record);
  g_create_new = false;
}

uint16_t SharedWrite(TextFileRecord& record) {
  // Even an empty buffer goes to DOS: writing nothing ends the file at the
  // current position, which after a rewrite is where it ends anyway.
  uint16_t count = 0;
  DosWrite(record.Handle, record.BufferPointer, record.BufferPosition, count);
  record.BufferPosition = 0;
  record.BufferEnd = 0;
  return 0;
}

uint16_t SharedFlush(TextFileRecord&) { return 0; }

uint16_t SharedClose(TextFileRecord& record) {
  DosClose(record.Handle);
  record.BufferPosition = 0;
  record.BufferEnd = 0;
  SetShareMode(ReadWriteCompat);
  return 0;
}

void ResetSharedFiles() {
  LastOpenError = 0;
  g_create_new = false;
}
