// The local screen's rows as text, as a test compares them.
#pragma once

#include <string>
#include <vector>

#include "platform/screen/screen.h"

// Row 1-25 of the screen without its trailing blanks.
inline std::string TrimmedRow(int row) {
  std::string text = ScreenRowText(row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

inline std::vector<std::string> TrimmedRows() {
  std::vector<std::string> rows;
  for (int r = 1; r <= ScreenRows; ++r) rows.push_back(TrimmedRow(r));
  return rows;
}

// Whether any row of the screen holds the text.
inline bool ScreenHas(const std::string& text) {
  for (const std::string& row : TrimmedRows())
    if (row.find(text) != std::string::npos) return true;
  return false;
}
