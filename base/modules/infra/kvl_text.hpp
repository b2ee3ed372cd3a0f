// Fixed-length, blank-padded texts (routine names 20, error texts 40, message lines 132):
// cut to their length when stored, trimmed when written, compared without trailing blanks.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kvl {

// The text without its trailing blanks.
inline std::string_view trim_right(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

// Equality that ignores trailing blanks on either side.
inline bool text_equal(std::string_view a, std::string_view b) { return trim_right(a) == trim_right(b); }

template <std::size_t N>
class FixedText {
 public:
  FixedText() { buf_.fill(' '); }
  FixedText(std::string_view s) { assign(s); }  // NOLINT: implicit, as a text assignment is
  FixedText& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  // `s` may view this text's own characters: it is read in full before the buffer changes.
  void assign(std::string_view s) {
    std::array<char, N> b;
    b.fill(' ');
    std::copy_n(s.begin(), std::min(s.size(), N), b.begin());
    buf_ = b;
  }
  // All N characters, blanks included.
  std::string_view full() const { return {buf_.data(), N}; }
  std::string_view trimmed() const { return trim_right(full()); }
  std::string str() const { return std::string(trimmed()); }
  static constexpr std::size_t length = N;

  friend bool operator==(const FixedText& a, const FixedText& b) { return a.buf_ == b.buf_; }
  friend bool operator==(const FixedText& a, std::string_view b) { return text_equal(a.full(), b); }

 private:
  std::array<char, N> buf_;
};

using RoutineName = FixedText<20>;
using ErrorText = FixedText<40>;
using MessageLine = FixedText<132>;

}  // namespace kvl
