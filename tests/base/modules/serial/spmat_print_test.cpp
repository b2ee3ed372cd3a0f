// Printing through the sparse matrix containers over the eight members: print_i and print_n
// hand every option on to the storage's print; print_n's unit search, file replacement and
// failure lines; a container without storage.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "tests/base/modules/serial/spmat_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using namespace spmat_test;
namespace fs = std::filesystem;
namespace io = kvl::io;
using span64 = kvl::opt_index_span<int64_t>;

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

template <class M>
struct SpmatPrint : SpmatTest {
  void SetUp() override {
    SpmatTest::SetUp();
    std::string templ = (fs::temp_directory_path() / "kvl_spmat_print_XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir = templ;
  }
  void TearDown() override {
    for (int32_t u = 1; u <= io::max_unit; ++u)
      if (u != io::stdin_unit && u != io::stdout_unit) io::close_unit(u);
    kvl_err_unit = 0, kvl_inp_unit = 5, kvl_out_unit = 6;
    fs::remove_all(dir);
    SpmatTest::TearDown();
  }
  // What `print(unit)` writes on a unit opened here on a new file.
  template <class F>
  std::string on_unit(F&& print) {
    const fs::path p = dir / "unit.mtx";
    EXPECT_EQ(io::open_unit(40, p.string(), io::OpenStatus::replace, io::Access::write), 0);
    print(40);
    EXPECT_EQ(io::close_unit(40), 0);
    const std::string s = contents(p);
    fs::remove(p);
    return s;
  }
  // A 3 x 4 matrix with two entries, kept in the order they were put.
  static typename M::mat sample() {
    typename M::mat c;
    build<typename M::value, typename M::index>(c, 3, 4, {{3, 1, 1.5}, {1, 4, -2.0}});
    return c;
  }
  fs::path dir;
};
TYPED_TEST_SUITE(SpmatPrint, Members);

// Both forms write what the storage's print writes with the same options, each option present
// or absent as the caller gave it.
TYPED_TEST(SpmatPrint, TheStoragePrintsWithTheOptionsAsGiven) {
  const auto c = TestFixture::sample();
  const std::vector<int64_t> iv = {7, 8, 9, 10}, ivr = {-1, 20, 300}, ivc = {5, 6, 7, 800};
  struct Case {
    const char* what;
    span64 iv, ivr, ivc;
    std::optional<std::string_view> head;
  };
  const Case cases[] = {
      {"nothing", {}, {}, {}, {}},
      {"a title", {}, {}, {}, "a title"},
      {"an empty title", {}, {}, {}, ""},
      {"both renumbered", iv, {}, {}, "T"},
      {"rows and columns apart", {}, ivr, ivc, {}},
      {"rows alone", {}, ivr, {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string want = this->on_unit([&](int32_t u) { c.a->print(u, k.iv, k.head, k.ivr, k.ivc); });
    EXPECT_EQ(this->on_unit([&](int32_t u) { c.print_i(u, k.iv, k.head, k.ivr, k.ivc); }), want);
    const fs::path p = this->dir / "named.mtx";
    c.print_n(p.string(), k.iv, k.head, k.ivr, k.ivc);
    EXPECT_EQ(contents(p), want);
    EXPECT_FALSE(io::is_open(7));
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// With only the unit: no title line and the indices as stored.
TYPED_TEST(SpmatPrint, UnitAloneGivesNoTitleAndTheStoredNumbering) {
  using V = typename TypeParam::value;
  const auto c = TestFixture::sample();
  const std::string text = this->on_unit([&](int32_t u) { c.print_i(u); });
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], kvl::type_traits<V>::is_complex ? "%%MatrixMarket matrix coordinate complex general"
                                                      : "%%MatrixMarket matrix coordinate real general");
  EXPECT_EQ(lines[1], "%");
  EXPECT_EQ(lines[2], "% COO");
  EXPECT_EQ(lines[3], " 3 4 2");
  EXPECT_EQ(lines[4].substr(0, 6), " 3  1 ");
  EXPECT_EQ(lines[5].substr(0, 6), " 1  4 ");
}

// print_n searches from just above the three unit numbers up to 99 and frees its unit again;
// with every unit taken, or a search starting above 99, it writes one line and no file; a
// file that cannot be opened gives its line. None of these pushes a record.
TYPED_TEST(SpmatPrint, NamedFileUnitSearchAndFailures) {
  const auto c = TestFixture::sample();
  const std::string want = this->on_unit([&](int32_t u) { c.a->print(u); });
  const fs::path p = this->dir / "m.mtx";
  const fs::path spare = this->dir / "spare.txt";
  for (int32_t u = 7; u <= 98; ++u)
    ASSERT_EQ(io::open_unit(u, spare.string(), io::OpenStatus::unknown, io::Access::write), 0);
  EXPECT_EQ(kvl_test::stderr_of([&] { c.print_n(p.string()); }), "");
  EXPECT_EQ(contents(p), want);  // on 99, the only one left
  EXPECT_FALSE(io::is_open(99));
  fs::remove(p);

  ASSERT_EQ(io::open_unit(99, spare.string(), io::OpenStatus::unknown, io::Access::write), 0);
  EXPECT_EQ(kvl_test::stderr_of([&] { c.print_n(p.string()); }), " Error: could not find a free unit for I/O\n");
  EXPECT_FALSE(fs::exists(p));
  for (int32_t u = 7; u <= 99; ++u) io::close_unit(u);

  kvl_out_unit = 99;
  EXPECT_EQ(kvl_test::stderr_of([&] { c.print_n(p.string()); }), " Error: could not find a free unit for I/O\n");
  EXPECT_FALSE(fs::exists(p));
  kvl_out_unit = 6;

  const std::string missing = (this->dir / "no" / "such.mtx").string();
  EXPECT_EQ(kvl_test::stderr_of([&] { c.print_n(missing); }), " Error: could not open " + missing + " for output\n");
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(io::is_open(7));
  EXPECT_EQ(kvl_get_numerr(), 0);

  // The search starts above a unit number set higher, and the error unit gets the lines.
  kvl_inp_unit = 40;
  ASSERT_EQ(io::open_unit(41, spare.string(), io::OpenStatus::unknown, io::Access::write), 0);
  c.print_n(p.string());
  EXPECT_EQ(contents(p), want);
  EXPECT_TRUE(io::is_open(41));
  EXPECT_FALSE(io::is_open(42));
}

// A longer file that exists afterwards holds only the new text.
TYPED_TEST(SpmatPrint, NamedFileIsReplaced) {
  const auto c = TestFixture::sample();
  const fs::path p = this->dir / "old.mtx";
  std::ofstream(p) << std::string(5000, 'x') << "\n";
  c.print_n(p.string(), {}, "new");
  EXPECT_EQ(contents(p), this->on_unit([&](int32_t u) { c.a->print(u, {}, "new"); }));
}

// Without storage: 1121 under "sparse_print" from both, no unit taken and no file made.
TYPED_TEST(SpmatPrint, WithoutStorage) {
  const typename TypeParam::mat c;
  const fs::path p = this->dir / "none.mtx";
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(form == 0 ? "print_i" : "print_n");
    const std::string err = kvl_test::stderr_of([&] {
      if (form == 0) {
        c.print_i(6);
      } else {
        c.print_n(p.string(), {}, "t");
      }
    });
    EXPECT_EQ(err, "");
    EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, "sparse_print"}}));
    EXPECT_FALSE(fs::exists(p));
    EXPECT_FALSE(io::is_open(7));
  }
}

// The per-member names reach the same operations.
TEST(SpmatPrintNames, WrappersForward) {
  kvl_test::reset_error_state();
  kvl_dspmat_type d;
  kvl_lzspmat_type lz;
  kvl_d_sparse_print(6, d);
  kvl_lz_n_sparse_print("unused.mtx", lz, {}, "t");
  EXPECT_EQ(records(),
            (Records{{kvl_err_invalid_mat_state_, "sparse_print"}, {kvl_err_invalid_mat_state_, "sparse_print"}}));
  EXPECT_FALSE(fs::exists("unused.mtx"));
  kvl_test::reset_error_state();
}

}  // namespace
