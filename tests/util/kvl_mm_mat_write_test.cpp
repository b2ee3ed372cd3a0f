// Writing Matrix Market coordinate files with the four writers: the exact text, reading it
// back bit for bit, where the text goes, and the failures.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/util/mm_mat_test_support.hpp"

namespace {

using mm_mat_test::Entries;
using mm_mat_test::Member;
namespace io = kvl::io;

class MatWrite : public mm_mat_test::MatFiles {};

// Builds an nr x nc matrix of the member's container from e, assembled in COO, then runs f(a).
template <class F>
void with_matrix(Member m, int64_t nr, int64_t nc, const Entries& e, F&& f) {
  mm_mat_test::with_container(m, [&](auto& a) {
    using C = std::remove_reference_t<decltype(a)>;
    using I = typename C::index_type;
    using V = typename C::value_type;
    int32_t info = -1;
    a.csall(static_cast<I>(nr), static_cast<I>(nc), info, static_cast<I>(e.size()));
    ASSERT_EQ(info, 0);
    for (const auto& x : e) {
      const I i = static_cast<I>(x.i), j = static_cast<I>(x.j);
      const V v = static_cast<V>(x.v);
      a.csput_a(1, std::span(&i, 1), std::span(&j, 1), std::span(&v, 1), 1, static_cast<I>(nr), 1, static_cast<I>(nc),
                info);
      ASSERT_EQ(info, 0);
    }
    a.cscnv_ip(info, "COO");
    ASSERT_EQ(info, 0);
    ASSERT_EQ(a.get_fmt(), "COO  ");
    f(a);
  });
}

template <class C>
void write(const C& a, std::string_view title, int32_t& info, const kvl::mm::unit_args& u) {
  if constexpr (std::is_same_v<C, kvl_sspmat_type>) smm_mat_write(a, title, info, u);
  if constexpr (std::is_same_v<C, kvl_dspmat_type>) dmm_mat_write(a, title, info, u);
  if constexpr (std::is_same_v<C, kvl_lsspmat_type>) lsmm_mat_write(a, title, info, u);
  if constexpr (std::is_same_v<C, kvl_ldspmat_type>) ldmm_mat_write(a, title, info, u);
}

// Bitwise equality of the values, exact equality of the indices.
void expect_same_bits(const Entries& got, const Entries& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].i, want[k].i);
    EXPECT_EQ(got[k].j, want[k].j);
    EXPECT_EQ(std::memcmp(&got[k].v, &want[k].v, sizeof(double)), 0) << got[k].v << " " << want[k].v;
  }
}

// The text of a small matrix, and the matrix read back from it.
TEST_F(MatWrite, ExactTextAndReadBack) {
  for (Member m : mm_mat_test::members) {
    SCOPED_TRACE(mm_mat_test::name_of(m));
    const std::string p = path(std::string("t") + mm_mat_test::name_of(m) + ".mtx");
    const Entries e = {{1, 1, 1e-150}, {2, 2, -2.5}};
    with_matrix(m, 2, 2, e, [&](const auto& a) {
      int32_t info = -1;
      write(a, "T", info, {.filename = p});
      EXPECT_EQ(info, 0);
    });
    EXPECT_FALSE(io::is_open(99));
    const std::string first = mm_mat_test::single(m) ? " 1  1   0.000000000000000000E+00"  // 1e-150 as a float
                                                     : " 1  1   1.000000000000000006-150";
    EXPECT_EQ(contents(p), "%%MatrixMarket matrix coordinate real general\n% T\n%\n% COO\n 2 2 2\n" + first +
                               "\n 2  2  -2.500000000000000000E+00\n");
    const mm_mat_test::Outcome o = mm_mat_test::read(m, {.filename = p});
    ASSERT_EQ(o.info, 0);
    expect_same_bits(o.entries, {{1, 1, mm_mat_test::held(m, 1e-150)}, {2, 2, -2.5}});
  }
}

// Matrices of random shape and entries, values of every sign and decade the member holds
// (zeros, subnormals and three-digit exponents among them), read back bit for bit.
TEST_F(MatWrite, RandomMatricesReadBackBitForBit) {
  std::mt19937_64 rng(4242);
  for (int round = 0; round < 40; ++round) {
    for (Member m : mm_mat_test::members) {
      SCOPED_TRACE(std::to_string(round) + " " + mm_mat_test::name_of(m));
      const int64_t nr = 1 + static_cast<int64_t>(rng() % 300), nc = 1 + static_cast<int64_t>(rng() % 300);
      const int lim = mm_mat_test::single(m) ? 44 : 320;
      Entries e;
      for (int k = static_cast<int>(rng() % 200); k > 0; --k) {
        const double mant = std::ldexp(static_cast<double>(rng() >> 11), -53) * ((rng() & 1) ? 1 : -1);
        const int dec = static_cast<int>(rng() % (2 * lim)) - lim;
        const double v = (k % 17 == 0) ? 0.0 : mant * std::pow(10.0, dec);
        e.push_back({1 + static_cast<int64_t>(rng() % nr), 1 + static_cast<int64_t>(rng() % nc), v});
      }
      const std::string p = path("r.mtx");
      Entries held;
      with_matrix(m, nr, nc, e, [&](const auto& a) {
        held = mm_mat_test::outcome_of(a, 0, "").entries;
        int32_t info = -1;
        write(a, "random", info, {.filename = p});
        ASSERT_EQ(info, 0);
      });
      const mm_mat_test::Outcome o = mm_mat_test::read(m, {.filename = p});
      ASSERT_EQ(o.info, 0);
      EXPECT_EQ(o.nrows, nr);
      EXPECT_EQ(o.ncols, nc);
      expect_same_bits(o.entries, held);
    }
  }
}

// Where the text goes: standard output without a name and a unit, and for "-" (not closed);
// a name on 99 (replacing what 99 held) or on the unit given, closed after; the caller's
// unit, closed after. An existing longer file holds only the new text.
TEST_F(MatWrite, Units) {
  with_matrix(Member::d, 1, 1, {{1, 1, 4.0}}, [&](const auto& a) {
    const std::string text =
        "%%MatrixMarket matrix coordinate real general\n% u\n%\n% COO\n 1 1 1\n"
        " 1  1   4.000000000000000000E+00\n";
    int32_t info = -1;
    for (const kvl::mm::unit_args& u :
         {kvl::mm::unit_args{}, kvl::mm::unit_args{.filename = "-"}, kvl::mm::unit_args{.iunit = 6},
          kvl::mm::unit_args{.iunit = 30, .filename = "- "}}) {
      ::testing::internal::CaptureStdout();
      write(a, "u", info, u);
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), text);
      EXPECT_EQ(info, 0);
      EXPECT_FALSE(io::is_open(30));
    }

    const std::string other = put("other.txt", "other\n"), p = path("m.mtx");
    ASSERT_EQ(io::open_unit(99, other, io::OpenStatus::old, io::Access::read), 0);
    std::ofstream(p) << std::string(1000, 'x') << "\n";
    write(a, "u", info, {.filename = p});
    EXPECT_EQ(info, 0);
    EXPECT_EQ(contents(p), text);
    EXPECT_EQ(contents(other), "other\n");
    EXPECT_FALSE(io::is_open(99));

    write(a, "u", info, {.iunit = 45, .filename = p});
    EXPECT_EQ(contents(p), text);
    EXPECT_FALSE(io::is_open(45));

    ASSERT_EQ(io::open_unit(12, p, io::OpenStatus::replace, io::Access::write), 0);
    write(a, "u", info, {.iunit = 12});
    EXPECT_EQ(info, 0);
    EXPECT_EQ(contents(p), text);
    EXPECT_FALSE(io::is_open(12));
  });
}

// Failures: a file that cannot be opened (901), no storage (1121, nothing opened or made), a
// full device (the system's error number); each with its line, the unit free again, no record.
TEST_F(MatWrite, Failures) {
  const std::string missing = path("no/such/m.mtx");
  with_matrix(Member::ld, 1, 1, {{1, 1, 4.0}}, [&](const auto& a) {
    int32_t info = 0;
    std::string err = kvl_test::stderr_of([&] { write(a, "x", info, {.filename = missing}); });
    EXPECT_EQ(info, 901);
    EXPECT_EQ(err, " Error while opening " + missing + "\n");
    EXPECT_FALSE(io::is_open(99));
    EXPECT_FALSE(std::filesystem::exists(missing));

    if (std::filesystem::exists("/dev/full")) {
      err = kvl_test::stderr_of([&] { write(a, "x", info, {.filename = "/dev/full"}); });
      EXPECT_EQ(info, ENOSPC);
      EXPECT_EQ(err, " mm_mat_write: write error on file 99 during output\n");
      EXPECT_FALSE(io::is_open(99));
    }
  });
  const std::string p = path("none.mtx");
  for (Member m : mm_mat_test::members) {
    mm_mat_test::with_container(m, [&](const auto& a) {
      int32_t info = 0;
      const std::string err = kvl_test::stderr_of([&] { write(a, "x", info, {.filename = p}); });
      EXPECT_EQ(info, 1121);
      EXPECT_EQ(err, " mm_mat_write: the matrix has no storage\n");
      EXPECT_FALSE(std::filesystem::exists(p));
      EXPECT_FALSE(io::is_open(99));
    });
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace
