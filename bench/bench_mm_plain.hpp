// Plain C++ Matrix Market files for the baselines: readers that convert each value or entry
// line with std::from_chars, and writers of the library's layouts (ES26.18 values through
// std::to_chars).
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kvl_bench {

inline constexpr std::size_t mm_block = std::size_t{1} << 18;

// Blocks of the file, each whole line (without its end) handed to line(begin, end); a line
// cut by the block end is carried into the next block.
template <class Line>
void for_each_line(const std::string& p, Line&& line) {
  std::FILE* fp = std::fopen(p.c_str(), "rb");
  if (!fp) std::abort();
  std::unique_ptr<char[]> buf(new char[mm_block]);
  std::size_t keep = 0;
  for (;;) {
    const std::size_t got = std::fread(buf.get() + keep, 1, mm_block - keep, fp);
    const char* p0 = buf.get();
    const char* const end = buf.get() + keep + got;
    for (;;) {
      const char* nl = static_cast<const char*>(std::memchr(p0, '\n', static_cast<std::size_t>(end - p0)));
      if (!nl) break;
      line(p0, nl);
      p0 = nl + 1;
    }
    keep = static_cast<std::size_t>(end - p0);
    std::memmove(buf.get(), p0, keep);
    if (got == 0) break;
  }
  std::fclose(fp);
}

inline const char* skip_blanks(const char* q) {
  while (*q == ' ') ++q;
  return q;
}

// A vector file: the four header lines skipped, then each line's value converted with
// from_chars into a fresh array.
template <class T>
int64_t plain_read(const std::string& p, std::unique_ptr<T[]>& out, int64_t n) {
  out.reset(new T[static_cast<std::size_t>(n)]);
  int64_t lines = 0, k = 0;
  for_each_line(p, [&](const char* b, const char* e) {
    if (lines++ >= 4 && k < n) std::from_chars(skip_blanks(b), e, out[static_cast<std::size_t>(k++)]);
  });
  return k;
}

// One ES26.18 field: d.dddE+dd, or d.ddd+ddd for three-digit exponents, right-aligned.
inline void append_es26_18(std::string& s, double v) {
  char buf[48];
  const char* const end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 18).ptr;
  const char* const e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(end - buf)));
  // The exponent's sign and digits follow the 'e'.
  const std::size_t mant = static_cast<std::size_t>(e - buf), exp = static_cast<std::size_t>(end - e - 1);
  const bool wide = exp == 4;
  s.append(26 - mant - exp - (wide ? 0 : 1), ' ').append(buf, mant);
  if (!wide) s.push_back('E');
  s.append(e + 1, exp);
}

// The library's vector file layout: header, "% " and the text, "% ", the size line, values.
inline void plain_write(const std::string& p, const double* x, int64_t n, std::string_view header) {
  std::string s;
  s.reserve(static_cast<std::size_t>(n) * 27 + 128);
  s.append("%%MatrixMarket matrix array real general\n% ").append(header).append("\n% \n ");
  s.append(std::to_string(n)).append(" 1\n");
  for (int64_t i = 0; i < n; ++i) {
    append_es26_18(s, x[i]);
    s.push_back('\n');
  }
  std::FILE* fp = std::fopen(p.c_str(), "wb");
  if (!fp || std::fwrite(s.data(), 1, s.size(), fp) != s.size() || std::fclose(fp) != 0) std::abort();
}

// A coordinate file's entries: blocks of the file; the header, the comment lines and the size
// line (rows, columns, count) read, then each entry line's two indices and value converted
// with from_chars into fresh arrays. Returns the entries read.
struct PlainCoo {
  int64_t nr = 0, nc = 0, nz = 0;
  std::unique_ptr<int32_t[]> ia, ja;
  std::unique_ptr<double[]> val;
};
inline int64_t plain_read_coo(const std::string& p, PlainCoo& c) {
  bool sized = false, header = true;
  int64_t k = 0;
  for_each_line(p, [&](const char* b, const char* e) {
    if (header || *b == '%') {
      header = false;
    } else if (!sized) {
      const char* q = b;
      for (int64_t* x : {&c.nr, &c.nc, &c.nz}) q = std::from_chars(skip_blanks(q), e, *x).ptr;
      c.ia.reset(new int32_t[static_cast<std::size_t>(c.nz)]);
      c.ja.reset(new int32_t[static_cast<std::size_t>(c.nz)]);
      c.val.reset(new double[static_cast<std::size_t>(c.nz)]);
      sized = true;
    } else if (k < c.nz) {
      const auto at = static_cast<std::size_t>(k++);
      const char* q = std::from_chars(skip_blanks(b), e, c.ia[at]).ptr;
      q = std::from_chars(skip_blanks(q), e, c.ja[at]).ptr;
      std::from_chars(skip_blanks(q), e, c.val[at]);
    }
  });
  return k;
}

// The library's coordinate text of a real matrix, written in blocks: the header, "% " and the
// title when there is one, "%", "% COO", the size line m n nz, then for each entry (each(f)
// calls f(row, column, value)) row and column right-aligned in w columns, one blank between the
// fields, the value in ES26.18.
template <class Each>
void plain_coordinate_write(const std::string& p, int64_t m, int64_t n, int64_t nz, int w, Each each,
                            std::optional<std::string_view> title = {}) {
  std::FILE* fp = std::fopen(p.c_str(), "wb");
  if (!fp) std::abort();
  std::string s;
  s.reserve(mm_block + 256);
  s.append("%%MatrixMarket matrix coordinate real general\n");
  if (title) s.append("% ").append(*title).append("\n");
  s.append("%\n% COO\n ");
  s.append(std::to_string(m)).append(" ").append(std::to_string(n)).append(" ").append(std::to_string(nz));
  s.push_back('\n');
  const auto index = [&s, w](int64_t v) {
    char b[24];
    const char* const e = std::to_chars(b, b + sizeof b, v).ptr;
    const auto len = static_cast<std::size_t>(e - b);
    s.append(static_cast<std::size_t>(w) - len, ' ').append(b, len);
  };
  each([&](int64_t i, int64_t j, double v) {
    index(i);
    s.push_back(' ');
    index(j);
    s.push_back(' ');
    append_es26_18(s, v);
    s.push_back('\n');
    if (s.size() >= mm_block) {
      if (std::fwrite(s.data(), 1, s.size(), fp) != s.size()) std::abort();
      s.clear();
    }
  });
  if (std::fwrite(s.data(), 1, s.size(), fp) != s.size() || std::fclose(fp) != 0) std::abort();
}

// The Matrix Market writer's layout of nz entries held in three arrays, with a title: indices in
// floor(log10(max(rows, columns, 1))) + 2 columns.
inline void plain_write_coo(const std::string& p, int64_t nr, int64_t nc, int64_t nz, const int32_t* ia,
                            const int32_t* ja, const double* val, std::string_view title) {
  const int w = static_cast<int>(std::floor(std::log10(static_cast<double>(std::max<int64_t>({nr, nc, 1}))))) + 2;
  plain_coordinate_write(
      p, nr, nc, nz, w,
      [&](auto&& line) {
        for (int64_t k = 0; k < nz; ++k) line(ia[k], ja[k], val[k]);
      },
      title);
}

// The whole of a file.
inline std::string file_text(const std::string& path) {
  std::string t;
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return t;
  char buf[1 << 16];
  for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, fp)) > 0;) t.append(buf, got);
  std::fclose(fp);
  return t;
}

}  // namespace kvl_bench
