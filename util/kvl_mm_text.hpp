// Free-form text input of the Matrix Market files: a block reader over a stream and the
// conversion of real numbers.
//
// Items are separated by blanks, tabs, commas and line ends. A real is written with or
// without a point, with an exponent E, e, D or d followed by an optional sign and digits,
// or with a sign and digits and no letter (1.0-100); Infinity and NaN in any case. An integer
// is an optional sign and decimal digits. A comma with no item before the next one (a null
// value) is not read as a separator run: such an item is not a number.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

namespace kvl::mm {

namespace detail {
struct SeparatorTable {
  bool is[256]{};
  constexpr SeparatorTable() {
    for (unsigned char c : {' ', ',', '\n', '\t', '\r'}) is[c] = true;
  }
};
inline constexpr SeparatorTable separators{};
}  // namespace detail

inline bool is_separator(char c) { return detail::separators.is[static_cast<unsigned char>(c)]; }

namespace detail {
template <class T>
const char* parse_real_slow(const char* p, const char* end, T& v);
}

// Converts the item that starts at p (not a separator) and ends at the next separator or at
// end. Returns the position after it, or nullptr when it is not a real. The decimal text is
// rounded once, directly to T; a magnitude beyond T's range gives infinity or zero.
template <class T>
inline const char* parse_real(const char* p, const char* end, T& v) {
  const char* s = p;
  if (*s == '+') {
    ++s;
    if (s == end || *s == '+' || *s == '-') return nullptr;
  }
  const auto [q, ec] = std::from_chars(s, end, v, std::chars_format::general);
  if (ec == std::errc() && (q == end || is_separator(*q))) return q;
  return detail::parse_real_slow(p, end, v);
}

// Converts the integer item that starts at p (not a separator): an optional sign and decimal
// digits up to the next separator or end. Returns the position after it, or nullptr when it is
// not an integer or lies outside I ("1.0", "1e3", 2^31 for int32_t).
template <class I>
inline const char* parse_int(const char* p, const char* end, I& v) {
  const bool neg = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const char* const first = p;
  while (p < end && *p == '0') ++p;
  const char* const lead = p;
  uint64_t m = 0;
  for (; p < end && static_cast<unsigned char>(*p - '0') < 10; ++p) {
    if (p - lead == 19) return nullptr;  // 20 significant digits lie outside every width
    m = m * 10 + static_cast<unsigned char>(*p - '0');
  }
  if (p == first || (p < end && !is_separator(*p))) return nullptr;
  if (m > static_cast<uint64_t>(std::numeric_limits<I>::max()) + (neg ? 1 : 0)) return nullptr;
  v = static_cast<I>(neg ? uint64_t{0} - m : m);
  return p;
}

// Passes over the separators from p (not beyond end), counting the commas met into `commas`.
inline const char* skip_separators(const char* p, const char* end, int& commas) {
  for (; p < end && is_separator(*p); ++p) commas += *p == ',';
  return p;
}

// Reads a stream in large blocks. Items are only converted where the block holds them whole.
// On a stream that cannot seek (a pipe, a terminal) it reads one line at a time, so that it
// never takes more than the lines it consumes; on one that can, give_back() returns what was
// read ahead.
class TextIn {
 public:
  // Outcome of a read: done, end of file, an item that is not a number, an I/O error.
  enum class Status { ok, end, bad, error };

  explicit TextIn(std::FILE* fp, std::size_t block = std::size_t{1} << 18);
  TextIn(const TextIn&) = delete;
  TextIn& operator=(const TextIn&) = delete;

  // The next n words, each cut to widths[k] characters, across lines; then the rest of the
  // line of the last word is skipped.
  Status read_words(std::string* words, const std::size_t* widths, int n);
  // The first `max` characters of the next line (without its end); the rest of the line is
  // skipped whatever its length.
  Status read_line(std::string& line, std::size_t max);
  // n reals into out. one_per_line: each value starts a new line and the rest of its line is
  // skipped (blank lines are passed over); otherwise the values run across lines and, when
  // `last` (the read's last part), the rest of the line of the last one is skipped. `done`
  // tells how many were stored.
  template <class T>
  Status read_reals(T* out, int64_t n, bool one_per_line, int64_t& done, bool last = true);
  // n entry records: two integers of I into ia and ja and, unless val is null, a real into
  // val. Each record begins on a new line and goes on across lines (blank lines passed over);
  // the rest of the line of its last item is skipped. `done` tells how many records were
  // stored whole; with Status::bad, record done + 1 holds an item that is not a number of its
  // kind (or a null value).
  template <class I, class T>
  Status read_entries(I* ia, I* ja, T* val, int64_t n, int64_t& done);
  // The characters of a regular file past those consumed; -1 for a stream of unknown length.
  int64_t remaining() const;

  // Positions the stream just after the text consumed, dropping the block read ahead.
  void give_back();
  // The system's error number of a failed read (0 when none; ENOMEM: a block could not be had).
  int error_code() const { return err_; }

 private:
  bool fill();
  Status skip_line();
  // cur_: first unconsumed byte; lim_: end of the whole items (just after the last
  // separator read, or end_ at end of file); end_: end of the data.
  std::FILE* fp_;
  bool line_mode_;
  std::size_t cap_;
  std::unique_ptr<char[]> buf_;
  char* cur_;
  char* lim_;
  char* end_;
  bool eof_ = false;
  int err_ = 0;
};

}  // namespace kvl::mm
