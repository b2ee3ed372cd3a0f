// The coordinate file readers on damaged input, seeded and bounded: small valid files (random
// shapes, entries, notations and layouts) read back their entries; then every prefix of some,
// and byte flips and spliced separators and numbers in the others, through the four readers.
// Every outcome must be one of the readers' codes; a failure leaves the container empty; a
// success holds entries inside the shape, sorted and merged, at most twice the announced count,
// and reads back the same after being written.
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/util/mm_mat_test_support.hpp"

namespace {

using mm_mat_test::Entries;
using mm_mat_test::Member;
using mm_mat_test::Outcome;

// A valid file and the entries its readers give.
struct Sample {
  std::string text;
  int64_t nr = 0, nc = 0;
  bool pattern = false;
  Entries entries;  // sorted by rows, mirrored
};

class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  uint64_t below(uint64_t n) { return rng_() % n; }

  // Entries at distinct positions; a symmetric file lists the lower triangle of a matrix with
  // at least as many columns as rows, so every mirror lies inside. Values are floats, so the
  // 4-byte readers hold them exactly too.
  Sample sample() {
    Sample s;
    s.nr = 1 + static_cast<int64_t>(below(12));
    const bool symmetric = below(3) == 0;
    s.nc = symmetric ? s.nr + static_cast<int64_t>(below(3)) : 1 + static_cast<int64_t>(below(12));
    s.pattern = below(4) == 0;
    std::map<std::pair<int64_t, int64_t>, double> cells;
    Entries lines;
    for (int64_t k = static_cast<int64_t>(below(12)); k > 0; --k) {
      const int64_t i = 1 + static_cast<int64_t>(below(static_cast<uint64_t>(s.nr)));
      const int64_t j = 1 + static_cast<int64_t>(below(static_cast<uint64_t>(symmetric ? i : s.nc)));
      if (cells.count({i, j})) continue;
      const double mag = std::ldexp(static_cast<double>(below(1u << 24)), static_cast<int>(below(60)) - 40);
      const double v = s.pattern ? 1.0 : (below(2) == 0 ? mag : -mag);
      cells[{i, j}] = v;
      if (symmetric) cells[{j, i}] = v;
      lines.push_back({i, j, v});
    }
    for (const auto& [pos, v] : cells) s.entries.push_back({pos.first, pos.second, v});

    const char* const words[5] = {"%%MatrixMarket", "matrix", "coordinate", s.pattern ? "pattern" : "real",
                                  symmetric ? "symmetric" : "general"};
    for (int w = 0; w < 5; ++w) s.text += (w ? sep() : "") + any_case(words[w]);
    s.text += eol();
    for (auto k = below(3); k > 0; --k) s.text += "%" + std::string(below(30), 'c') + eol();
    s.text += std::to_string(s.nr) + sep() + std::to_string(s.nc) + sep() + std::to_string(lines.size()) + eol();
    for (const auto& e : lines) {
      if (below(8) == 0) s.text += eol();  // a blank line
      s.text += integer(e.i) + item_sep() + integer(e.j);
      if (!s.pattern) s.text += item_sep() + real(e.v);
      if (below(6) == 0) s.text += sep() + "trailing words";
      s.text += eol();
    }
    return s;
  }

 private:
  std::string sep() {
    static const char* const seps[] = {" ", "  ", "\t", ",", " , "};
    return seps[below(5)];
  }
  std::string item_sep() { return below(10) == 0 ? "\n" : sep(); }  // a record going on to the next line
  std::string eol() { return below(5) == 0 ? "\r\n" : "\n"; }
  std::string any_case(std::string w) {
    for (char& c : w)
      if (below(3) == 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c = static_cast<char>(c ^ 0x20);
    return w;
  }
  std::string integer(int64_t v) {
    return std::string(below(6) == 0 ? "+" : "") + (below(5) == 0 ? "00" : "") + std::to_string(v);
  }
  // The shortest text, or 18 digits with an E, e, D or d exponent or none (1.5-05), a leading
  // '+' now and then.
  std::string real(double v) {
    char buf[64];
    const auto pick = below(5);
    if (pick == 0) return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    std::snprintf(buf, sizeof buf, "%.17E", v);
    std::string t = buf;
    const std::size_t e = t.find('E');
    if (pick == 2) t[e] = 'e';
    if (pick == 3) t[e] = below(2) == 0 ? 'D' : 'd';
    if (pick == 4) t.erase(e, 1);
    return (v >= 0 && below(3) == 0 ? "+" : "") + t;
  }
  std::mt19937_64 rng_;
};

// The count the size line announces, found as the readers find it (five header words across
// lines and the rest of the fifth's line, comment lines, the size line's first 1024
// characters); -1 when there is none to read.
int64_t announced(const std::string& t) {
  const auto sep = [](char c) { return c == ' ' || c == ',' || c == '\n' || c == '\t' || c == '\r'; };
  std::size_t p = 0;
  for (int w = 0; w < 5; ++w) {
    while (p < t.size() && sep(t[p])) ++p;
    while (p < t.size() && !sep(t[p])) ++p;
  }
  for (;;) {
    p = t.find('\n', p);
    if (p == std::string::npos) return -1;
    if (++p >= t.size() || t[p] != '%') break;
  }
  const std::string line = t.substr(p, std::min<std::size_t>(1024, t.find('\n', p) - p));
  std::size_t q = 0;
  int64_t v = -1;
  for (int k = 0; k < 3; ++k) {
    while (q < line.size() && sep(line[q])) ++q;
    if (q < line.size() && line[q] == '+') ++q;
    const auto r = std::from_chars(line.data() + q, line.data() + line.size(), v);
    if (r.ec != std::errc()) return -1;
    q = static_cast<std::size_t>(r.ptr - line.data());
  }
  return v;
}

// Spliced pieces: numbers at and beyond the widths, exponents, long runs, NUL, CR, separators.
const std::vector<std::string>& pieces() {
  static const std::vector<std::string> all = {
      "0",
      "-1",
      "2147483647",
      "2147483648",
      "9223372036854775807",
      "9223372036854775808",
      "18446744073709551616",
      "1e400",
      "-1e-400",
      "1.5D+03",
      "2.5d-310",
      "1.0-100",
      "+",
      "-",
      "+-1",
      "1.0",
      "1e3",
      std::string(300, '9'),
      "0." + std::string(300, '0') + "1",
      std::string(300, '0') + "1",
      std::string(1, '\0'),
      "\r",
      "\n",
      ",",
      ",,",
      " ",
      "\t",
      "/",
      "3*1.0",
      "%",
      "inf",
      "NaN",
      "0x10",
      "1e",
      ".",
      "e5",
  };
  return all;
}

class MatFuzz : public mm_mat_test::MatFiles {
 protected:
  // The files in memory where the system has a folder for it (truncating files on a disk can
  // take milliseconds each); the readers' lines go to a unit on /dev/null.
  void SetUp() override {
    MatFiles::SetUp();
    if (std::filesystem::is_directory("/dev/shm")) {
      std::filesystem::remove_all(dir_);
      std::string templ = "/dev/shm/kvl_mm_fuzz_XXXXXX";
      ASSERT_NE(::mkdtemp(templ.data()), nullptr);
      dir_ = templ;
    }
    ASSERT_EQ(kvl::io::open_unit(quiet, "/dev/null", kvl::io::OpenStatus::old, kvl::io::Access::write), 0);
    kvl_err_unit = quiet;
  }
  void TearDown() override {
    kvl_err_unit = 0;
    MatFiles::TearDown();
  }
  static constexpr int32_t quiet = 97;

  // Reads `text` with every reader and checks the outcome; returns the d reader's.
  Outcome check(const std::string& text) {
    const std::string p = put("in.mtx", text), back = path("back.mtx");
    Outcome d;
    for (Member m : mm_mat_test::members) {
      const Outcome o = mm_mat_test::read(m, {.filename = p}, false);
      if (m == Member::d) d = o;
      const bool known =
          o.info == 0 || o.info == 902 || o.info == 904 || o.info == 905 || o.info == 909 || o.info == 993;
      if (!known || kvl_get_numerr() != 0 || kvl::io::is_open(99) || (o.info != 0) != o.empty) {
        ADD_FAILURE() << "reader " << mm_mat_test::name_of(m) << ": status " << o.info << ", records "
                      << kvl_get_numerr() << ", empty " << o.empty << ", on\n"
                      << printable(text);
        kvl_clean_errstack();
        continue;
      }
      if (o.info != 0) continue;
      EXPECT_TRUE(o.assembled && o.by_rows);
      const int64_t n = announced(text);
      EXPECT_LE(static_cast<int64_t>(o.entries.size()), 2 * n) << printable(text);
      for (std::size_t k = 0; k < o.entries.size(); ++k) {
        const auto& e = o.entries[k];
        EXPECT_TRUE(e.i >= 1 && e.i <= o.nrows && e.j >= 1 && e.j <= o.ncols) << printable(text);
        if (k > 0) {
          const auto& f = o.entries[k - 1];
          EXPECT_TRUE(f.i < e.i || (f.i == e.i && f.j < e.j)) << printable(text);
        }
      }
      // Written and read back: the same matrix.
      const Outcome again = mm_mat_test::with_container(m, [&](auto& a) {
        int32_t info = -1;
        kvl::mm::mat_read(a, info, {.filename = p});
        int32_t wrote = -1;
        kvl::mm::mat_write(a, "back", wrote, {.filename = back});
        EXPECT_EQ(wrote, 0);
        return mm_mat_test::read(m, {.filename = back}, false);
      });
      EXPECT_EQ(again.info, 0);
      EXPECT_EQ(again.nrows, o.nrows);
      EXPECT_EQ(again.ncols, o.ncols);
      if (!same_bits(again.entries, o.entries))
        ADD_FAILURE() << "written and read back differs on\n" << printable(text);
    }
    return d;
  }

  static bool same_bits(const Entries& a, const Entries& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
      if (a[k].i != b[k].i || a[k].j != b[k].j || std::memcmp(&a[k].v, &b[k].v, sizeof(double)) != 0) return false;
    return true;
  }
  static std::string printable(const std::string& t) {
    std::string s;
    for (const char c : t) s += (c == '\0') ? std::string("\\0") : (c == '\r') ? std::string("\\r") : std::string(1, c);
    return s.size() > 600 ? s.substr(0, 600) + "..." : s;
  }
};

TEST_F(MatFuzz, DamagedFiles) {
  Generator g(20260611);
  for (int s = 0; s < 1500; ++s) {
    const Sample smp = g.sample();
    // The valid file itself: its entries in every reader that takes its type.
    const std::string p = put("valid.mtx", smp.text);
    for (Member m : mm_mat_test::members) {
      const Outcome o = mm_mat_test::read(m, {.filename = p}, false);
      if (smp.pattern && mm_mat_test::single(m)) {
        EXPECT_EQ(o.info, 904);
        continue;
      }
      ASSERT_EQ(o.info, 0) << mm_mat_test::name_of(m) << "\n" << printable(smp.text);
      EXPECT_EQ(o.nrows, smp.nr);
      EXPECT_EQ(o.ncols, smp.nc);
      EXPECT_TRUE(same_bits(o.entries, smp.entries)) << mm_mat_test::show(o.entries) << "\n" << printable(smp.text);
    }
    if (s % 150 == 0) {  // every prefix
      for (std::size_t n = 0; n < smp.text.size(); ++n) check(smp.text.substr(0, n));
      continue;
    }
    for (int k = 0; k < 12; ++k) {
      std::string t = smp.text;
      const auto at = [&] { return static_cast<std::size_t>(g.below(t.size() + 1)); };
      for (auto edits = 1 + g.below(3); edits > 0; --edits) {
        switch (g.below(4)) {
          case 0:  // a byte flipped
            if (!t.empty()) t[at() % t.size()] ^= static_cast<char>(1 + g.below(255));
            break;
          case 1:  // a piece spliced in
            t.insert(at(), pieces()[g.below(pieces().size())]);
            break;
          case 2: {  // a piece in place of a run of characters
            const std::size_t from = at();
            t.replace(from, g.below(6), pieces()[g.below(pieces().size())]);
            break;
          }
          default:  // cut
            t.resize(at());
        }
      }
      check(t);
    }
  }
}

}  // namespace
