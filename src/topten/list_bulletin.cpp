#include "topten/list_bulletin.h"

#include "core/file_names.h"
#include "core/text.h"
#include "platform/dos/dos.h"
#include "platform/runtime/random.h"
#include "sharedfile/sharedfile.h"
#include "topten/topten.h"

namespace {
// Where a file is written before it replaces the old one: the first of
// these names beside it that is free. A stale one of ours (a file left by a
// node that was killed while writing) is removed under the lock first;
// anything else at such a name (a link, a folder) is left alone and passed by.
constexpr const char* kTemporaryExtensions[] = {TemporaryExtension,
                                                ".$$0",
                                                ".$$1",
                                                ".$$2",
                                                ".$$3",
                                                ".$$4",
                                                ".$$5",
                                                ".$$6",
                                                ".$$7",
                                                ".$$8",
                                                ".$$9"};

uint8_t RandomBulletinColour() {
  uint32_t colour;
  do {
    colour = RandomBelow(37);
  } while (colour < 31);
  return static_cast<uint8_t>(colour);
}

// The size of a file on disk once its data is flushed there; 0, or the
// error that kept it from being had.
uint16_t FlushedSize(const PString& name, uint32_t& size) {
  DosHandle handle;
  if (uint16_t error = DosOpen(name.view(), DosAccessRead | DosShareDenyNone, handle)) return error;
  uint16_t error = DosSeek(handle, 0, 2, size);
  if (error == 0) error = DosCommit(handle);
  uint16_t closed = DosClose(handle);
  return error != 0 ? error : closed;
}

// The folder part of a rooted host path, with its last separator.
PString FolderPart(const std::string& path) {
  return PString(std::string_view(path).substr(0, path.rfind('/') + 1));
}

// Makes a new temporary file in `folder` for a file named `base` and binds
// `file` to it, open for writing; returns 0 or the create's error.
uint16_t CreateTemporary(TextFileRecord& file, const PString& folder, const PString& base,
                         PString& temporary) {
  // What a visit that was killed left behind goes first. There rarely is
  // any, and one search says so at the cost of one look at the folder.
  DosFound left;
  if (DosFindFirst((folder + base + ".$$?").view(), 0, left) == 0)
    for (const char* extension : kTemporaryExtensions)
      DosDelete((folder + base + extension).view());
  uint16_t error = DosErrFileExists;
  for (const char* extension : kTemporaryExtensions) {
    temporary = folder + base + extension;
    AssignShared(file, temporary);
    RewriteNew(file);
    error = IOResult();
    if (error != DosErrFileExists) return error;
  }
  return error;
}
}  // namespace

uint16_t ReplaceFileThrough(TextFileRecord& file, const PString& name,
                            const std::function<uint32_t(TextFileRecord&)>& fill) {
  std::string target;
  if (uint16_t error = DosTrueName(name.view(), target)) return error;
  PString folder = FolderPart(target);
  PString base = PString(std::string_view(target).substr(folder.size()));
  if (std::size_t dot = base.view().find('.'); dot != std::string_view::npos) base = base.Left(dot);
  PString temporary;
  if (uint16_t error = CreateTemporary(file, folder, base, temporary)) return error;
  uint32_t expected = fill(file);
  uint16_t error = IOResult();
  TextClose(file);
  if (uint16_t closed = IOResult(); error == 0) error = closed;

  uint32_t size = 0;
  if (error == 0) error = FlushedSize(temporary, size);
  if (error == 0 && size != expected) error = DosErrDiskFull;
  if (error == 0) error = DosRename(temporary.view(), PString(target).view());
  if (error != 0) DosDelete(temporary.view());
  return error;
}

uint16_t ReplaceFileWith(TextFileRecord& file, const PString& name, std::string_view bytes) {
  return ReplaceFileThrough(file, name, [bytes](TextFileRecord& f) {
    for (std::size_t at = 0; at < bytes.size(); at += PString::MaxLength)
      TextWrite(f, PString(bytes.substr(at, PString::MaxLength)));
    return static_cast<uint32_t>(bytes.size());
  });
}

uint16_t WriteListBulletin(TextFileRecord& file, const PString& name, BulletinKind kind,
                           const ListBulletinText& text) {
  return ReplaceFileThrough(file, name, [&](TextFileRecord& f) {
    uint32_t written = 0;
    auto put = [&](const PString& piece) {
      TextWrite(f, piece);
      written += static_cast<uint32_t>(piece.size());
    };
    // Written piece by piece, so that a long line keeps its reset sequence.
    auto put_line = [&](const PString& line) {
      if (kind == BulletinKind::Colour) {
        put(PString("\x1b[") + IntText(RandomBulletinColour()) + ";40;1m");
        put(line);
        put("\x1b[0;40m");
      } else {
        put(line);
      }
      TextWriteLn(f, PString());
      written += 2;
    };
    put_line(text.Header);
    put_line(text.Title);
    for (int i = 1; i <= TopTenSize; ++i) put_line(text.Lines[i]);
    return written;
  });
}

uint16_t ReadListLines(TextFileRecord& file, PString* lines, PString* title) {
  PString skipped;
  TextReadLn(file, skipped, 255);
  TextReadLn(file, title ? *title : skipped, 255);
  if (title) *title = WithoutControls(*title);
  for (int i = 1; i <= TopTenSize && !TextEof(file); ++i) {
    TextReadLn(file, lines[i], 255);
    lines[i] = WithoutControls(lines[i]);
  }
  // A pending result would keep the close from running.
  uint16_t error = IOResult();
  TextClose(file);
  IOResult();
  return error;
}
