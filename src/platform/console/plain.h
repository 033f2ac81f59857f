// The plain renderer: the screen as a stream of lines, for a terminal that
// cannot be driven as a screen and for output that is not a terminal at all.
// What is written on the screen comes out line by line, without colours or
// cursor movement; the status line comes out as a line of its own when it
// changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen/charset.h"
#include "platform/screen/screen.h"

namespace console_detail {

// Pure: fed with what happens to the cells, it yields the text to write.
// Rows are absolute, 1-based; a line lives on the row where it was written
// and moves up with it when the screen scrolls, so a line feed that scrolls
// and then comes back to the same row (as the door's does under the status
// line) ends one line, not two.
class PlainStream {
 public:
  explicit PlainStream(Charset charset = Charset::Unicode) : charset_(charset) {}

  // A character put on the screen.
  void Put(int column, int row, uint8_t c);
  // Rows top..bottom are about to move up by one; the cursor is on cursor_row.
  void Scroll(int top, int bottom, int cursor_row);
  // The text window is about to become rows top..bottom. A window on the
  // status row alone is where the status line is drawn: nothing written there
  // joins the stream. `status_row` is row 25's text (CP437) at this moment.
  void Window(int top, int cursor_row, std::string_view status_row);
  // The door is about to wait: the lines up to the cursor's row are done, the
  // one in progress (a prompt) is shown as far as it goes. `status_row` as
  // for Window, or empty while the status row belongs to the window.
  void Flush(int cursor_row, std::string_view status_row);
  // The end: the line in progress is ended too.
  void Finish();
  // The text so far, handed over once.
  std::string Take();
  std::size_t Waiting() const { return out_.size(); }

 private:
  void Follow(int row);
  void EndLine();
  void Status(std::string_view status_row);
  void Append(std::string_view cp437);

  Charset charset_;
  std::string out_;
  std::string line_;   // CP437, one byte per column from column 1
  std::string shown_;  // what of line_ is out already, without a line end
  std::string status_;
  int row_ = 1;
  bool status_window_ = false;
};

// The renderer on the process's descriptors: lines to `out_fd`; a terminal
// on `in_fd` is put in raw mode for the keys and back on every way out.
void PlainStart(int out_fd, int in_fd);
void PlainFlush();
// Back to the modes found; with `write_the_rest`, the line in progress ends
// and goes out first.
void PlainStop(bool write_the_rest);
bool PlainActive();
// Stopped, and nothing kept of the modes found; part of ResetConsole.
void ResetPlain();
// One change of the screen's, in the order they happened.
void PlainFollow(const ScreenChange& change);

}  // namespace console_detail
