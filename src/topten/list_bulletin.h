// A list bulletin as the BBS shows it: a header line, a title line and ten
// entry lines, plain or wrapped in ANSI colour; and the replacing write that
// every bulletin, and every file written beside one, goes through.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/runtime/pstring.h"
#include "platform/textfile/textfile.h"

enum class BulletinKind { Plain, Colour };

struct ListBulletinText {
  PString Header;
  PString Title;
  const PString* Lines = nullptr;  // [1] .. [TopTenSize]
};

// Replaces the file `name` with what `fill` writes through `file` (bound to
// a new file beside it, open for writing; `fill` returns the bytes it wrote)
// once that is complete on disk: readers never see a file cut short, and a
// failed write leaves the old one as it was. A name that is a link is
// written where the link leads, so the link stays. The text driver does not
// report a short write (a full disk), so the size on disk is checked.
// Returns 0 or the DOS error that stopped it. The caller holds the lock that
// keeps writers of the name apart.
uint16_t ReplaceFileThrough(TextFileRecord& file, const PString& name,
                            const std::function<uint32_t(TextFileRecord&)>& fill);
// The same with bytes of any length.
uint16_t ReplaceFileWith(TextFileRecord& file, const PString& name, std::string_view bytes);

// Writes one bulletin of the list, each line ended by CR LF; in colour each
// line wrapped in a random colour of its own.
uint16_t WriteListBulletin(TextFileRecord& file, const PString& name, BulletinKind kind,
                           const ListBulletinText& text);

// Reads the entry lines of the open bulletin `file` into lines[1..10], after
// its two heading lines (the title into *title when asked), and closes it;
// lines it does not supply keep what they hold, lines past the tenth entry
// are ignored. Control bytes are kept out, so neither a caller's terminal
// nor a bulletin written back gets them. Returns 0, or the error that cut
// the reading short.
uint16_t ReadListLines(TextFileRecord& file, PString* lines, PString* title = nullptr);
