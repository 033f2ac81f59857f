// A length-prefixed string of at most 255 bytes of code page 437, the string
// form of the whole door: every join is cut at 255, bytes are never UTF-8.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class PString {
 public:
  static constexpr std::size_t MaxLength = 255;

  constexpr PString() = default;
  PString(const char* text) { Assign(std::string_view(text)); }
  PString(std::string_view text) { Assign(text); }
  PString(const std::string& text) { Assign(std::string_view(text)); }
  static PString OfChar(uint8_t c) {
    PString s;
    s.data_[0] = static_cast<char>(c);
    s.length_ = 1;
    return s;
  }

  std::size_t size() const { return length_; }
  std::size_t length() const { return length_; }
  bool empty() const { return length_ == 0; }
  const char* data() const { return data_.data(); }
  std::string_view view() const { return std::string_view(data_.data(), length_); }
  std::string str() const { return std::string(view()); }
  uint8_t operator[](std::size_t i) const { return static_cast<uint8_t>(data_[i]); }
  uint8_t& at(std::size_t i) { return reinterpret_cast<uint8_t&>(data_[i]); }

  // Cuts to at most n characters.
  void Truncate(std::size_t n) {
    if (n < length_) length_ = static_cast<uint8_t>(n);
  }
  // The first n characters (or fewer).
  PString Left(std::size_t n) const {
    PString s = *this;
    s.Truncate(n);
    return s;
  }
  // Characters from index `from` (0-based) on.
  PString From(std::size_t from) const {
    if (from >= length_) return PString();
    return PString(view().substr(from));
  }

  PString& operator+=(std::string_view more) {
    std::size_t n = std::min(more.size(), MaxLength - length_);
    std::memcpy(data_.data() + length_, more.data(), n);
    length_ = static_cast<uint8_t>(length_ + n);
    return *this;
  }
  PString& operator+=(const PString& more) { return *this += more.view(); }
  PString& operator+=(const char* more) { return *this += std::string_view(more); }
  PString& operator+=(char c) { return *this += std::string_view(&c, 1); }

  friend PString operator+(PString a, const PString& b) { return a += b; }
  friend PString operator+(PString a, const char* b) { return a += b; }
  friend PString operator+(PString a, char b) { return a += b; }
  friend PString operator+(const char* a, const PString& b) { return PString(a) += b; }
  friend PString operator+(char a, const PString& b) {
    return PString::OfChar(static_cast<uint8_t>(a)) += b;
  }

  friend bool operator==(const PString& a, const PString& b) { return a.view() == b.view(); }
  friend bool operator==(const PString& a, const char* b) {
    return a.view() == std::string_view(b);
  }
  friend bool operator==(const PString& a, std::string_view b) { return a.view() == b; }

 private:
  void Assign(std::string_view text) {
    length_ = static_cast<uint8_t>(std::min(text.size(), MaxLength));
    // An empty view may have no storage at all, which memcpy must not see.
    if (length_ > 0) std::memcpy(data_.data(), text.data(), length_);
  }

  uint8_t length_ = 0;
  std::array<char, MaxLength> data_{};
};
