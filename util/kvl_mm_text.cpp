#include "korvel/util/kvl_mm_text.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

namespace kvl::mm {
namespace detail {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of a real text that from_chars found beyond T's range: infinity when its
// magnitude is at least 1, else zero, with the text's sign. `t` is normalised (optional '-',
// mantissa, optional 'e' and exponent).
template <class T>
T beyond_range(const char* t, std::size_t n) {
  std::size_t i = 0;
  const bool neg = n > 0 && t[0] == '-';
  if (neg) ++i;
  int64_t int_digits = 0, lead = 0;  // lead: 1-based position of the first non-zero digit
  int64_t pos = 0;
  bool point = false;
  for (; i < n && (is_digit(t[i]) || t[i] == '.'); ++i) {
    if (t[i] == '.') {
      point = true;
      continue;
    }
    ++pos;
    if (!point) ++int_digits;
    if (lead == 0 && t[i] != '0') lead = pos;
  }
  int64_t exp = 0;
  if (i < n && t[i] == 'e') {
    ++i;
    const bool eneg = i < n && t[i] == '-';
    if (i < n && (t[i] == '-' || t[i] == '+')) ++i;
    for (; i < n && is_digit(t[i]); ++i) exp = std::min<int64_t>(exp * 10 + (t[i] - '0'), int64_t{1} << 40);
    if (eneg) exp = -exp;
  }
  T mag = 0;
  if (lead != 0 && int_digits - lead + exp >= 0) mag = std::numeric_limits<T>::infinity();
  return neg ? -mag : mag;
}

}  // namespace

// Items the direct conversion does not take: exponents written with D or d or without a
// letter, and magnitudes beyond the range of T. The item is rewritten with an 'e' exponent
// and converted again.
template <class T>
const char* parse_real_slow(const char* p, const char* end, T& v) {
  const char* e = p;
  while (e < end && !is_separator(*e)) ++e;
  const auto len = static_cast<std::size_t>(e - p);
  char local[80];
  std::string heap;
  char* out = local;
  if (len + 2 > sizeof local) {
    heap.resize(len + 2);
    out = heap.data();
  }
  std::size_t n = 0, i = 0;
  if (i < len && (p[i] == '+' || p[i] == '-')) {
    if (p[i] == '-') out[n++] = '-';
    ++i;
  }
  bool digits = false;
  for (; i < len && (is_digit(p[i]) || p[i] == '.'); ++i) {
    digits = digits || p[i] != '.';
    out[n++] = p[i];
  }
  if (i < len && digits) {
    const char c = p[i];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
      out[n++] = 'e';
      ++i;
    } else if (c == '+' || c == '-') {
      out[n++] = 'e';
    }
  }
  for (; i < len; ++i) out[n++] = p[i];
  const auto [q, ec] = std::from_chars(out, out + n, v, std::chars_format::general);
  if (q != out + n || n == 0) return nullptr;
  if (ec == std::errc::result_out_of_range) {
    v = beyond_range<T>(out, n);
  } else if (ec != std::errc()) {
    return nullptr;
  }
  return e;
}

template const char* parse_real_slow<float>(const char*, const char*, float&);
template const char* parse_real_slow<double>(const char*, const char*, double&);

}  // namespace detail

TextIn::TextIn(std::FILE* fp, std::size_t block)
    : fp_(fp), line_mode_(false), cap_(std::max<std::size_t>(block, 64)), buf_(new (std::nothrow) char[cap_]) {
  cur_ = lim_ = end_ = buf_.get();
  if (!buf_) {
    cap_ = 0;
    err_ = ENOMEM;
    return;
  }
  if (!fp_) {
    err_ = EBADF;
    return;
  }
  const int saved = errno;
  line_mode_ = ::fseeko(fp_, 0, SEEK_CUR) != 0;
  errno = saved;
}

// Reads more text behind the unconsumed part, until the data holds a separator past lim_ or
// the stream ends. Returns false when nothing more came (lim_ then stands at end_).
bool TextIn::fill() {
  if (lim_ < cur_) lim_ = cur_;
  if (eof_ || err_ != 0) {
    if (lim_ == end_) return false;
    lim_ = end_;
    return true;
  }
  char* const base = buf_.get();
  if (cur_ != base) {
    const std::size_t keep = static_cast<std::size_t>(end_ - cur_);
    const std::size_t lim_at = static_cast<std::size_t>(lim_ - cur_);
    std::memmove(base, cur_, keep);
    cur_ = base;
    lim_ = base + lim_at;
    end_ = base + keep;
  }
  for (;;) {
    if (end_ == buf_.get() + cap_) {  // one item fills the block: double it
      const std::size_t used = static_cast<std::size_t>(end_ - cur_), at = static_cast<std::size_t>(lim_ - cur_);
      std::unique_ptr<char[]> bigger(new (std::nothrow) char[2 * cap_]);
      if (!bigger) {  // the item is not read on
        err_ = ENOMEM;
        return false;
      }
      std::memcpy(bigger.get(), cur_, used);
      buf_ = std::move(bigger);
      cap_ *= 2;
      cur_ = buf_.get();
      lim_ = cur_ + at;
      end_ = cur_ + used;
    }
    const std::size_t room = static_cast<std::size_t>(buf_.get() + cap_ - end_);
    std::size_t got = 0;
    if (line_mode_) {
      for (int c; got < room && (c = std::getc(fp_)) != EOF;) {
        end_[got++] = static_cast<char>(c);
        if (c == '\n') break;
      }
    } else {
      got = std::fread(end_, 1, room, fp_);
    }
    if (got == 0) {
      if (std::ferror(fp_)) {
        err_ = errno != 0 ? errno : EIO;
      } else {
        eof_ = true;
      }
      const bool more = lim_ < end_;
      lim_ = end_;
      return more;
    }
    char* const old_end = end_;
    end_ += got;
    for (char* s = end_; s > old_end; --s) {
      if (is_separator(s[-1])) {
        lim_ = s;
        return true;
      }
    }
  }
}

TextIn::Status TextIn::skip_line() {
  for (;;) {
    if (const void* nl = std::memchr(cur_, '\n', static_cast<std::size_t>(end_ - cur_))) {
      cur_ = static_cast<char*>(const_cast<void*>(nl)) + 1;
      return Status::ok;
    }
    cur_ = end_;
    if (!fill()) return err_ != 0 ? Status::error : Status::ok;
  }
}

TextIn::Status TextIn::read_words(std::string* words, const std::size_t* widths, int n) {
  for (int k = 0; k < n; ++k) {
    words[k].clear();
    for (;;) {
      if (cur_ == end_ && !fill()) return err_ != 0 ? Status::error : Status::end;
      if (!is_separator(*cur_)) break;
      ++cur_;
    }
    for (;;) {
      if (cur_ == end_ && !fill()) break;
      if (is_separator(*cur_)) break;
      if (words[k].size() < widths[k]) words[k].push_back(*cur_);
      ++cur_;
    }
  }
  return skip_line();
}

TextIn::Status TextIn::read_line(std::string& line, std::size_t max) {
  line.clear();
  if (cur_ == end_ && !fill()) return err_ != 0 ? Status::error : Status::end;
  for (;;) {
    const void* nl = std::memchr(cur_, '\n', static_cast<std::size_t>(end_ - cur_));
    char* const stop = nl ? static_cast<char*>(const_cast<void*>(nl)) : end_;
    const std::size_t take = std::min(static_cast<std::size_t>(stop - cur_), max - std::min(max, line.size()));
    line.append(cur_, take);
    if (nl) {
      cur_ = stop + 1;
      break;
    }
    cur_ = end_;
    if (!fill()) {
      if (err_ != 0) return Status::error;
      break;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return Status::ok;
}

namespace {

// The start of the line after the item that ended at q when that line ends before lim, else
// nullptr.
inline const char* next_line(const char* q, const char* lim) {
  const void* nl = q < lim && *q == '\n' ? q : std::memchr(q, '\n', static_cast<std::size_t>(lim - q));
  return nl ? static_cast<const char*>(nl) + 1 : nullptr;
}

}  // namespace

template <class T>
TextIn::Status TextIn::read_reals(T* out, int64_t n, bool one_per_line, int64_t& done, bool last) {
  done = 0;
  while (done < n) {
    if (cur_ >= lim_ && !fill()) return err_ != 0 ? Status::error : Status::end;
    const char* p = cur_;
    const char* const lim = lim_;
    bool rest_of_line = false;
    while (done < n) {
      // The writers' lines begin with one or two blanks (by the sign): skipped without a
      // branch on the sign, then any other separators.
      if (lim - p >= 2) {
        const int b0 = p[0] == ' ', b1 = b0 & (p[1] == ' ');
        p += b0 + b1;
      }
      while (p < lim && is_separator(*p)) ++p;
      if (p == lim) break;
      const char* q = parse_real(p, lim, out[done]);
      if (!q) {
        cur_ = const_cast<char*>(p);
        return Status::bad;
      }
      ++done;
      if (!one_per_line) {
        p = q;
        continue;
      }
      p = next_line(q, lim);
      if (!p) {  // the line goes on past the whole items
        p = q;
        rest_of_line = true;
        break;
      }
    }
    cur_ = const_cast<char*>(p);
    if (rest_of_line && skip_line() != Status::ok) return Status::error;
  }
  if (!one_per_line && last && skip_line() != Status::ok) return Status::error;
  return Status::ok;
}

template TextIn::Status TextIn::read_reals<float>(float*, int64_t, bool, int64_t&, bool);
template TextIn::Status TextIn::read_reals<double>(double*, int64_t, bool, int64_t&, bool);

template <class I, class T>
TextIn::Status TextIn::read_entries(I* ia, I* ja, T* val, int64_t n, int64_t& done) {
  done = 0;
  const int items = val ? 3 : 2;
  int k = 0;       // the next item of record done + 1
  int commas = 0;  // commas met since its last item (or since the record's line began)
  while (done < n) {
    if (cur_ >= lim_ && !fill()) return err_ != 0 ? Status::error : Status::end;
    const char* p = cur_;
    const char* const lim = lim_;
    bool rest_of_line = false;
    while (done < n) {
      p = skip_separators(p, lim, commas);
      if (p == lim) break;
      if (commas > (k == 0 ? 0 : 1)) {  // a null value where an item belongs
        cur_ = const_cast<char*>(p);
        return Status::bad;
      }
      const char* q = k == 0   ? parse_int(p, lim, ia[done])
                      : k == 1 ? parse_int(p, lim, ja[done])
                               : parse_real(p, lim, val[done]);
      if (!q) {
        cur_ = const_cast<char*>(p);
        return Status::bad;
      }
      commas = 0;
      if (++k < items) {
        p = q;
        continue;
      }
      k = 0;
      ++done;
      p = next_line(q, lim);
      if (!p) {  // the line goes on past the whole items
        p = q;
        rest_of_line = true;
        break;
      }
    }
    cur_ = const_cast<char*>(p);
    if (rest_of_line && skip_line() != Status::ok) return Status::error;
  }
  return Status::ok;
}

#define KVL_MM_TEXT_ENTRIES(I)                                                                        \
  template TextIn::Status TextIn::read_entries<I, float>(I*, I*, float*, int64_t, int64_t&);   \
  template TextIn::Status TextIn::read_entries<I, double>(I*, I*, double*, int64_t, int64_t&);
KVL_MM_TEXT_ENTRIES(int32_t)
KVL_MM_TEXT_ENTRIES(int64_t)
#undef KVL_MM_TEXT_ENTRIES

int64_t TextIn::remaining() const {
  if (line_mode_ || !fp_) return -1;
  struct stat st {};
  if (::fstat(::fileno(fp_), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const off_t at = ::ftello(fp_);  // the stream's position: what the blocks took from it
  if (at < 0) return -1;
  return std::max<int64_t>(0, static_cast<int64_t>(st.st_size) - at) + (end_ - cur_);
}

void TextIn::give_back() {
  if (!line_mode_ && fp_ && end_ > cur_) ::fseeko(fp_, -static_cast<off_t>(end_ - cur_), SEEK_CUR);
  cur_ = lim_ = end_ = buf_.get();
  eof_ = false;
}

}  // namespace kvl::mm
