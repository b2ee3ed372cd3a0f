// The CSR and ECSR classes as typed-test lists, and the helpers of their tests: COO sources
// from triplets, array contents with 8-byte values, CSR objects set by hand; and what the
// compressed formats' insertion and printing tests share (a batch through the virtual
// csput_a, the debug lines' table, the text against the COO printer's).
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "tests/support/kvl_test_compressed.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/support/kvl_test_unit_text.hpp"

namespace csr_test {

// Mat: the class under test; csr its CSR class (Mat itself, or the ECSR's base).
template <class V, class I, bool Ecsr = false>
struct Member {
  using value = V;
  using index = I;
  using csr = kvl::csr_sparse_mat<V, I>;
  using Mat = std::conditional_t<Ecsr, kvl::ecsr_sparse_mat<V>, csr>;
  using coo = kvl::coo_sparse_mat<V, I>;
  static constexpr bool wide = std::is_same_v<I, int64_t>;
  static constexpr bool ecsr = Ecsr;
  static std::string prefix() { return std::string(wide ? "l" : "") + kvl::type_traits<V>::letter; }
};
using Csr = ::testing::Types<Member<float, int32_t>, Member<double, int32_t>, Member<std::complex<float>, int32_t>,
                             Member<std::complex<double>, int32_t>, Member<float, int64_t>, Member<double, int64_t>,
                             Member<std::complex<float>, int64_t>, Member<std::complex<double>, int64_t>>;
// The twelve classes: the eight CSR members and the four ECSR ones.
using Classes =
    ::testing::Types<Member<float, int32_t>, Member<double, int32_t>, Member<std::complex<float>, int32_t>,
                     Member<std::complex<double>, int32_t>, Member<float, int64_t>, Member<double, int64_t>,
                     Member<std::complex<float>, int64_t>, Member<std::complex<double>, int64_t>,
                     Member<float, int32_t, true>, Member<double, int32_t, true>,
                     Member<std::complex<float>, int32_t, true>, Member<std::complex<double>, int32_t, true>>;

// The error action in force.
inline int32_t action() {
  int32_t a = -1;
  kvl_get_erraction(a);
  return a;
}

struct T3 {
  int64_t i, j;
  double v;
};

// A COO of nr x nc holding the triplets in order (capacity: their number, or cap), sort status
// `status`, state `state`.
template <class V, class I>
void load_coo(kvl::coo_sparse_mat<V, I>& a, int64_t nr, int64_t nc, const std::vector<T3>& t, int32_t status,
              int32_t state = kvl_spmat_bld_, int64_t cap = -1) {
  const int64_t n = cap < 0 ? static_cast<int64_t>(t.size()) : cap;
  a.ia.allocate(n), a.ja.allocate(n), a.val.allocate(n);
  for (std::size_t k = 0; k < t.size(); ++k)
    a.ia[k] = static_cast<I>(t[k].i), a.ja[k] = static_cast<I>(t[k].j), a.val[k] = V(t[k].v);
  a.m = static_cast<I>(nr), a.n = static_cast<I>(nc);
  a.nnz = static_cast<I>(t.size());
  a.state = state;
  a.set_sort_status(status);
}

// The whole of an array as 8-byte values; {-1} for an absent one.
template <class T>
std::vector<int64_t> ints(const kvl::Array1<T>& a) {
  if (!a.allocated()) return {-1};
  std::vector<int64_t> v;
  for (int64_t k = 0; k < a.size(); ++k) v.push_back(static_cast<int64_t>(a[k]));
  return v;
}
// The first n elements.
template <class T>
std::vector<T> first(const kvl::Array1<T>& a, int64_t n) {
  std::vector<T> v;
  for (int64_t k = 0; k < n && k < a.size(); ++k) v.push_back(a[k]);
  return v;
}
template <class T>
int64_t len(const kvl::Array1<T>& a) {
  return a.allocated() ? a.size() : -1;
}

// The entries of a CSR row by row, (row, column, value), 8-byte indices.
template <class V, class I>
std::vector<std::tuple<int64_t, int64_t, V>> entries(const kvl::csr_sparse_mat<V, I>& a) {
  std::vector<std::tuple<int64_t, int64_t, V>> t;
  for (int64_t i = 1; i <= a.m; ++i)
    for (int64_t k = a.irp[i - 1] - 1; k < a.irp[i] - 1; ++k) t.emplace_back(i, a.ja[k], a.val[k]);
  return t;
}
template <class V, class I>
std::vector<std::tuple<int64_t, int64_t, V>> entries(const kvl::coo_sparse_mat<V, I>& a) {
  std::vector<std::tuple<int64_t, int64_t, V>> t;
  for (int64_t k = 0; k < a.nnz; ++k) t.emplace_back(a.ia[k], a.ja[k], a.val[k]);
  return t;
}

// A CSR (or ECSR) of nr x nc set by hand: pointers, columns, values; assembled and sorted.
template <class M>
void set_csr(M& a, int64_t nr, int64_t nc, const std::vector<int64_t>& irp, const std::vector<int64_t>& ja,
             const std::vector<double>& val) {
  using I = typename std::remove_reference_t<decltype(a.irp)>::value_type;
  using V = typename std::remove_reference_t<decltype(a.val)>::value_type;
  a.irp.allocate(static_cast<int64_t>(irp.size()));
  a.ja.allocate(static_cast<int64_t>(ja.size()));
  a.val.allocate(static_cast<int64_t>(val.size()));
  for (std::size_t k = 0; k < irp.size(); ++k) a.irp[k] = static_cast<I>(irp[k]);
  for (std::size_t k = 0; k < ja.size(); ++k) a.ja[k] = static_cast<I>(ja[k]);
  for (std::size_t k = 0; k < val.size(); ++k) a.val[k] = V(val[k]);
  a.m = static_cast<I>(nr), a.n = static_cast<I>(nc);
  a.state = kvl_spmat_asb_;
  a.sorted = true;
}

// ---- update-state insertion ----

template <class V>
struct Put {
  int64_t i, j;
  V v;
};

// csput_a of the triplets through the virtual operation, the window (0, 0, 0, 0); returns info.
template <class V, class I>
int32_t put(kvl::base_mat<V, I>& a, const std::vector<Put<V>>& t) {
  std::vector<I> ia, ja;
  std::vector<V> val;
  for (const Put<V>& x : t) ia.push_back(static_cast<I>(x.i)), ja.push_back(static_cast<I>(x.j)), val.push_back(x.v);
  int32_t info = -1;
  a.csput_a(static_cast<I>(t.size()), ia, ja, val, 0, 0, 0, 0, info);
  return info;
}

// A batch applied under each policy, and the values of the watched line after it: under
// policy 0, under 1 and 2.
template <class V>
struct PolicyCase {
  const char* what;
  std::vector<Put<V>> in;
  std::vector<V> add, over;
};
// Each case under policies 0, 1, 2 on a matrix that updatable(a, dupl) opens for updates (its
// first stored value 1): info 0 under the print action with nothing printed, line(a) as the
// case says, the pattern (pattern(a)), the first value and the state unchanged.
template <class Mat, class V, class Line, class Pattern>
void run_policy_cases(const std::vector<PolicyCase<V>>& cases, const std::function<void(Mat&, int32_t)>& updatable,
                      Line line, Pattern pattern) {
  for (const int32_t dupl : {kvl_dupl_add_, kvl_dupl_ovwrt_, kvl_dupl_err_}) {
    for (const PolicyCase<V>& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", policy " << dupl);
      Mat a;
      updatable(a, dupl);
      const auto before = pattern(a);
      kvl_set_erraction(kvl_act_print_);
      EXPECT_EQ(put(a, c.in), 0);
      EXPECT_EQ(action(), kvl_act_print_);
      kvl_set_erraction(kvl_act_ret_);
      EXPECT_EQ(line(a), dupl == kvl_dupl_add_ ? c.add : c.over);
      EXPECT_EQ(a.val[0], V(1));
      EXPECT_EQ(pattern(a), before);
      EXPECT_TRUE(a.is_upd());
      EXPECT_EQ(kvl_get_numerr(), 0);
    }
  }
}

// One call at a debug level and a policy, and what it writes on the debug unit.
template <class V>
struct DebugCase {
  int32_t debug, dupl;
  std::vector<Put<V>> in;
  int32_t info;
  std::string want;
};
// Each case on a matrix that updatable(a, dupl) opens for updates, the debug unit the error
// unit.
template <class Mat, class V>
void run_debug_cases(const std::vector<DebugCase<V>>& cases, const std::function<void(Mat&, int32_t)>& updatable) {
  for (const DebugCase<V>& c : cases) {
    SCOPED_TRACE(testing::Message() << "debug " << c.debug << " policy " << c.dupl);
    Mat a;
    updatable(a, c.dupl);
    kvl_set_debug_unit(0);
    kvl_set_debug_level(c.debug);
    int32_t info = -1;
    EXPECT_EQ(kvl_test::stderr_of([&] { info = put(a, c.in); }), c.want);
    kvl_set_debug_level(0);
    EXPECT_EQ(info, c.info);
    kvl_clean_errstack();
  }
}

// The search step on its own (step(a, nz, ia, ja, val) returns its code) on the 3 x 8 matrix
// that updatable(a, dupl) opens: line 2 at indices 1, 3, 7 holding 2, mid, 7, line 3 empty.
// Triplets are given as (line, index); by_columns hands them over as (index, line). The most
// telling drop wins, no record, values before a drop kept; the sorted flag and the policy
// refuse before any value changes; short arrays are -3 and nz 0 does nothing.
template <class Mat, class V, class I, class Step, class Line>
void run_search_cases(const std::function<void(Mat&, int32_t)>& updatable, Step step, Line line, bool by_columns,
                      V mid) {
  struct Case {
    const char* what;
    int32_t dupl;
    bool sorted;
    std::vector<Put<V>> in;
    int32_t code;
    std::vector<V> line2;
  };
  const std::vector<Case> cases = {
      {"all found", 0, true, {{2, 3, V(1)}, {2, 7, V(2)}}, 0, {V(2), mid + V(1), V(9)}},
      {"a line outside", 0, true, {{4, 1, V(1)}, {2, 1, V(1)}, {0, 2, V(1)}}, 2, {V(3), mid, V(7)}},
      {"not stored beats outside", 1, true, {{2, 2, V(5)}, {4, 1, V(1)}, {2, 1, V(6)}}, 3, {V(6), mid, V(7)}},
      {"an empty line", 0, true, {{3, 1, V(1)}}, 3, {V(2), mid, V(7)}},
      {"not sorted", 0, false, {{2, 1, V(1)}}, -1, {V(2), mid, V(7)}},
      {"unknown policy", 5, true, {{2, 1, V(1)}}, -2, {V(2), mid, V(7)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mat a;
    updatable(a, c.dupl);
    a.set_sorted(c.sorted);
    std::vector<I> ia, ja;
    std::vector<V> val;
    for (const Put<V>& x : c.in) {
      ia.push_back(static_cast<I>(by_columns ? x.j : x.i));
      ja.push_back(static_cast<I>(by_columns ? x.i : x.j));
      val.push_back(x.v);
    }
    EXPECT_EQ(step(a, static_cast<I>(c.in.size()), ia, ja, val), c.code);
    EXPECT_EQ(line(a), c.line2);
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
  Mat a;
  updatable(a, 0);
  const std::vector<I> one = {2};
  const std::vector<V> none;
  EXPECT_EQ(step(a, I(1), one, one, none), -3);
  EXPECT_EQ(step(a, I(0), one, one, none), 0);
}

// ---- printing ----

// a prints the text c (a COO holding the same entries in a's order) prints, for no options, iv,
// ivr and ivc (ren and its first 3 elements) and a head.
template <class A, class C>
void expect_text_of_coo(const A& a, const C& c, const std::vector<int64_t>& ren) {
  using span64 = kvl::opt_index_span<int64_t>;
  const span64 R(ren), R3(std::span<const int64_t>(ren.data(), 3));
  struct Opts {
    span64 iv, ivr, ivc;
    std::optional<std::string_view> head;
  };
  for (const Opts& o : std::vector<Opts>{{}, {R, {}, {}, "t"}, {{}, R3, R, {}}, {{}, {}, R3, "x"}}) {
    const std::string want = kvl_test::unit_text([&](int32_t u) { c.print(u, o.iv, o.head, o.ivr, o.ivc); });
    EXPECT_EQ(kvl_test::unit_text([&](int32_t u) { a.print(u, o.iv, o.head, o.ivr, o.ivc); }), want);
  }
}

}  // namespace csr_test
