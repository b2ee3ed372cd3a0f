// What the CSR and CSC printing and insertion tests share: the fixtures (the printed banner and
// value fields, the insertion's name and triplets), the table runners of the printed text, and
// the bodies that check one rule for both layouts (L is lines_test::rows or cols, M the member).
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "tests/base/modules/serial/compressed_test_support.hpp"
#include "tests/base/modules/serial/csr_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/support/kvl_test_unit_text.hpp"

namespace lines_test {

using span64 = kvl::opt_index_span<int64_t>;

// ---- printing ----

template <class M>
struct PrintTest : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using Mat = typename M::Mat;
  static constexpr bool complex = kvl::type_traits<V>::is_complex;
  static std::string banner() { return kvl_test::mm_banner(complex); }
  // A real field as the member prints it (a zero imaginary part after it when complex).
  static std::string value(const std::string& re) {
    return complex ? re + " " + "  0.000000000000000000E+00" : re;
  }
  static std::string print(const Mat& a, span64 iv = {}, std::optional<std::string_view> head = {}, span64 ivr = {},
                           span64 ivc = {}) {
    return kvl_test::unit_text([&](int32_t unit) { a.print(unit, iv, head, ivr, ivc); });
  }

  // A matrix printed with a head (or none) and the text it gives.
  struct HeadCase {
    const char* what;
    const Mat* a;
    std::optional<std::string_view> head;
    std::string want;
  };
  static void expect_heads(const std::vector<HeadCase>& cases) {
    for (const HeadCase& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(print(*c.a, {}, c.head), c.want);
    }
    EXPECT_EQ(kvl_get_numerr(), 0);
  }

  // A matrix printed through renumbering vectors and the text it gives.
  struct RenumberCase {
    const char* what;
    const Mat* a;
    span64 iv, ivr, ivc;
    std::string want;
  };
  static void expect_renumbered(const std::vector<RenumberCase>& cases) {
    for (const RenumberCase& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(print(*c.a, c.iv, {}, c.ivr, c.ivc), c.want);
    }
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
};

// The text is the COO printer's for the same entries line by line, every option alike: 4 lines
// of 12 indices, line 2 empty, line 1's indices out of order, a stored zero.
template <class L, class M>
void same_text_as_coo() {
  using V = typename M::value;
  using I = typename M::index;
  typename M::Mat a;
  L::set(a, 4, 12, {1, 3, 3, 6, 7}, {12, 1, 2, 3, 11, 4}, {1.5, -2, 1e-3, 7, 0, 123456});
  typename M::coo c;
  const auto [nr, nc] = L::dims(4, 12);
  csr_test::load_coo<V, I>(c, nr, nc,
                           placed<L>({{1, 12, 1.5}, {1, 1, -2}, {3, 2, 1e-3}, {3, 3, 7}, {3, 11, 0}, {4, 4, 123456}}),
                           L::line_order, kvl_spmat_asb_);
  csr_test::expect_text_of_coo(a, c, {-1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 99999});
}

// ---- update-state insertion ----

// F, the format's fixture, gives updatable(a, dupl) (a small matrix opened for updates with
// policy dupl) and line2(a) (the values of its line 2, three stored indices).
template <class L, class M, class F>
struct CsputTest : kvl_test::ErrorStateTest {
  using V = typename M::value;
  using I = typename M::index;
  using Mat = typename M::Mat;
  using T = csr_test::Put<V>;
  void TearDown() override {
    kvl_set_debug_level(0);
    kvl_test::ErrorStateTest::TearDown();
  }
  static std::string name() { return M::prefix() + "_" + L::tag + "_csput_a"; }
  static int32_t put(kvl::base_mat<V, I>& a, const std::vector<T>& t) { return csr_test::put(a, t); }
  static void updatable(Mat& a, int32_t dupl) { F::updatable(a, dupl); }

  // The policy table on line 2, the pattern never changed.
  static void policies(const std::vector<csr_test::PolicyCase<V>>& cases) {
    csr_test::run_policy_cases<Mat, V>(cases, updatable, F::line2, [](const Mat& a) {
      return std::make_tuple(csr_test::ints(L::ptr(a)), csr_test::ints(L::idx(a)));
    });
  }
  // Complex values add as complex numbers: two triplets at (i, j) onto stored value k.
  static void complex_values_add(int64_t i, int64_t j, int64_t k, const V& want) {
    Mat a;
    updatable(a, kvl_dupl_add_);
    EXPECT_EQ(put(a, {{i, j, V(1, -2)}, {i, j, V(0.5, 4)}}), 0);
    EXPECT_EQ(a.val[k], want);
  }
  static void debug_lines(const std::vector<csr_test::DebugCase<V>>& cases) {
    csr_test::run_debug_cases<Mat, V>(cases, updatable);
  }
  // The search step on its own (mid: the middle stored value of line 2).
  template <class Step>
  static void search_step(Step step, const V& mid) {
    csr_test::run_search_cases<Mat, V, I>(updatable, step, F::line2, std::is_same_v<L, cols>, mid);
  }

  // The calls the failure tables make, each with triplets (i, j) = 5 in a window of 3 x 8.
  struct Calls {
    int64_t i, j;
    // csput_a with nz and arrays of the given lengths.
    std::function<int32_t(Mat&)> with(I nz, std::size_t lia, std::size_t lja, std::size_t lval) const {
      return [nz, lia, lja, lval, i = i, j = j](Mat& a) {
        const std::vector<I> ia(lia, static_cast<I>(i)), ja(lja, static_cast<I>(j));
        const std::vector<V> val(lval, V(5));
        int32_t info = -1;
        a.csput_a(nz, ia, ja, val, 1, 3, 1, 8, info);
        return info;
      };
    }
    // One triplet after the state is set to st, the sorted flag cleared, or the policy set.
    std::function<int32_t(Mat&)> state(int32_t st) const {
      return [st, t = T{i, j, V(5)}](Mat& a) {
        a.set_state(st);
        return put(a, {t});
      };
    }
    std::function<int32_t(Mat&)> unsorted() const {
      return [t = T{i, j, V(5)}](Mat& a) {
        a.set_sorted(false);
        return put(a, {t});
      };
    }
    std::function<int32_t(Mat&)> policy(int32_t dupl) const {
      return [dupl, t = T{i, j, V(5)}](Mat& a) {
        a.set_dupl(dupl);
        return put(a, {t});
      };
    }
  };
};

// Lines of the given indices (short ones scanned, long ones bisected), ni indices each: every
// stored index is found, the indices between them, 0 and ni + 1 are not; then a matrix whose
// pointers describe nothing takes no value.
template <class L, class M>
void lines_are_searched(int64_t ni, const std::vector<std::vector<int64_t>>& lines) {
  using V = typename M::value;
  const int64_t nl = static_cast<int64_t>(lines.size());
  std::vector<int64_t> ptr = {1}, idx;
  for (const auto& l : lines) {
    idx.insert(idx.end(), l.begin(), l.end());
    ptr.push_back(static_cast<int64_t>(idx.size()) + 1);
  }
  typename M::Mat a;
  L::set(a, nl, ni, ptr, idx, std::vector<double>(idx.size(), 0.0));
  ASSERT_EQ(L::fault(a), "");
  a.reinit(false);
  std::vector<csr_test::Put<V>> in;
  for (int64_t l = 1; l <= nl; ++l)
    for (int64_t x = 0; x <= ni + 1; ++x) {
      const T3 p = L::at({l, x, 0});
      in.push_back({p.i, p.j, V(static_cast<double>(l * 100 + x))});
    }
  EXPECT_EQ(csr_test::put(a, in), 0);
  std::vector<V> want;
  for (int64_t l = 1; l <= nl; ++l)
    for (int64_t x : lines[l - 1]) want.push_back(V(static_cast<double>(l * 100 + x)));
  EXPECT_EQ(csr_test::first(a.val, static_cast<int64_t>(idx.size())), want);
  EXPECT_EQ(L::fault(a), "");

  typename M::Mat b;
  b.allocate_mnnz(2, 2);  // pointers all 0: no entry described
  b.set_upd();
  b.sorted = true;
  const std::vector<V> before = csr_test::first(b.val, b.val.size());
  EXPECT_EQ(csr_test::put(b, {{1, 1, V(1)}, {2, 2, V(1)}}), 0);
  EXPECT_EQ(csr_test::first(b.val, b.val.size()), before);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// The long complex member's procedures (csput and srch_upd, callables taking the procedures'
// arguments) on a 1 x 3 with columns 1 and 3 stored (its transpose by columns): refused with
// its record before reinit, then a value added through each.
template <class L, class Mat, class Put, class Srch>
void lz_procedures(Put csput, Srch srch) {
  using C = std::complex<double>;
  Mat z;
  L::set(z, 1, 3, {1, 3}, {1, 3}, {1, 1});
  ASSERT_EQ(L::fault(z), "");
  const T3 p = L::at({1, 3, 0});
  const std::vector<int64_t> zi = {p.i}, zj = {p.j}, one = {1};
  const std::vector<C> zv = {{0, 1}};
  int32_t info = -1;
  csput(1, zi, zj, zv, z, 1, 1, 1, 3, info);
  EXPECT_EQ(info, kvl_err_invalid_mat_state_);
  kvl_test::expect_error_records({{kvl_err_invalid_mat_state_, std::string("lz_") + L::tag + "_csput_a", "", {}}});
  z.reinit(false);
  csput(1, zi, zj, zv, z, 1, 1, 1, 3, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(z.val[1], C(1, 1));
  srch(1, one, one, zv, z, 1, 1, 1, 3, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(z.val[0], C(1, 1));
}

}  // namespace lines_test
