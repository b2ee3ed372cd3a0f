// Norms, sums, diagonal, scalings, the scaled sum and the comparisons of the sparse matrix
// containers over the eight members, from COO and TFMT (CSR once it has its own sums): result
// lengths and types, results that start at zero, the refusals without a matrix (either one),
// allocation failures, and a storage without the sums.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "tests/base/modules/serial/spmat_ops_test_support.hpp"

namespace {

using namespace spmat_test;

// Measures, scales, combines and compares small sparse matrices through the containers, and checks
// the answers against hand-computed numbers, the held storage's own results, or both. Most cases
// start from one 3 x 5 matrix, which hold puts into the wanted storage class. Failures are read
// from the info argument, where there is one, and from the error stack. Reading the stack with
// records() has to empty it as well, because several tests expect exactly one record after each of
// many failures in a row.
template <class M>
struct SpmatMeasure : SpmatTest {};
TYPED_TEST_SUITE(SpmatMeasure, Members);

// The fourteen operations, on both widths; the real results stay real in c and z.
template <class V, class I>
constexpr bool has_the_fourteen = requires(kvl::spmat<V, I>& a, const kvl::spmat<V, I>& b, std::span<const V> d,
                                           V v, typename kvl::type_traits<V>::real_type t, int32_t& info) {
  { a.maxval() } -> std::same_as<typename kvl::type_traits<V>::real_type>;
  { a.spnmi() } -> std::same_as<typename kvl::type_traits<V>::real_type>;
  { a.spnm1() } -> std::same_as<typename kvl::type_traits<V>::real_type>;
  { a.rowsum(info) } -> std::same_as<kvl::Array1<V>>;
  { a.arwsum(info) } -> std::same_as<kvl::Array1<typename kvl::type_traits<V>::real_type>>;
  { a.colsum(info) } -> std::same_as<kvl::Array1<V>>;
  { a.aclsum(info) } -> std::same_as<kvl::Array1<typename kvl::type_traits<V>::real_type>>;
  { a.get_diag(info) } -> std::same_as<kvl::Array1<V>>;
  // These four statements only have to compile with the given argument types; scalv is called
  // without its side letter, so that argument must stay optional.
  a.scalv(d, info);
  a.scals(v, info);
  a.scalpid(v, info);
  a.spaxpby(v, v, b, info);
  { a.cmpval(v, t, info) } -> std::same_as<bool>;
  { a.cmpmat(b, t, info) } -> std::same_as<bool>;
};
// The four pairs take each value type once and each index width twice, so a signature that breaks
// for one of them stops the build rather than a test.
static_assert(has_the_fourteen<float, int64_t> && has_the_fourteen<std::complex<double>, int64_t> &&
              has_the_fourteen<std::complex<float>, int32_t> && has_the_fourteen<double, int32_t>);

// A 3 x 5 matrix and what it measures.
template <class I>
Entries<I> three_by_five() {
  // Entries are row, column, value. The signs are mixed so that plain and absolute sums differ:
  // row 3 gives -5 + 6 = 1 but 5 + 6 = 11, and column 1 gives 1 - 5 = -4 but 1 + 5 = 6.
  return {{1, 1, 1}, {1, 4, -2}, {2, 2, 3}, {2, 5, 4}, {3, 1, -5}, {3, 3, 6}};
}

// Dropping the imaginary part lets one list of doubles serve as the expected result for real and
// complex members alike; the test values are small integers, exact in float too.
template <class T>
std::vector<double> reals(const kvl::Array1<T>& x) {
  std::vector<double> r;
  for (int64_t k = 0; k < x.size(); ++k) r.push_back(static_cast<double>(std::real(x[k])));
  return r;
}

// Each result is checked twice: against literal numbers, and element by element against the
// storage's own routine, which bypasses the container. The second check keeps the imaginary parts
// that reals() drops.
template <class M>
void measure_cases(kind k) {
  using V = typename M::value;
  using I = typename M::index;
  using R = typename kvl::type_traits<V>::real_type;
  typename M::mat a;
  hold<M>(a, k, 3, 5, three_by_five<I>());
  const auto& s = *a.a;
  int32_t info = -1;
  // The container's result, and the storage's own sum into an array of that length.
  const auto same = [&](const auto& got, auto own, const std::vector<double>& want) {
    // The container's call is an argument of same, so it has run before this body starts, and
    // info, captured by reference, already holds its outcome.
    EXPECT_EQ(info, 0);
    // A wrong length has to leave the lambda here, since the loop below indexes got by the
    // expected length.
    ASSERT_EQ(got.size(), static_cast<int64_t>(want.size()));
    EXPECT_EQ(reals(got), want);
    using T = std::remove_cvref_t<decltype(got[0])>;
    // The storage's routine gets an array of zeros, the same starting point the container's result
    // must have, so entries it does not write still compare equal.
    std::vector<T> d(want.size(), T(0));
    own(std::span<T>(d));
    for (std::size_t j = 0; j < d.size(); ++j) EXPECT_EQ(got[static_cast<int64_t>(j)], d[j]);
  };
  same(a.rowsum(info), [&](std::span<V> d) { s.rowsum(d); }, {-1, 7, 1});
  same(a.arwsum(info), [&](std::span<R> d) { s.arwsum(d); }, {3, 7, 11});
  same(a.colsum(info), [&](std::span<V> d) { s.colsum(d); }, {-4, 3, 6, -2, 4});
  same(a.aclsum(info), [&](std::span<R> d) { s.aclsum(d); }, {6, 3, 6, 2, 4});
  // The storage's get_diag needs a status argument that the sums do not take, hence the longer
  // lambda. The expected length is 3, the smaller of 3 rows and 5 columns.
  same(a.get_diag(info), [&](std::span<V> d) {
    int32_t st = 0;
    s.get_diag(d, st);
  }, {1, 3, 6});
  // The largest absolute entry is 6, the largest absolute row sum is 11 (row 3), and the largest
  // absolute column sum is 6 (columns 1 and 3).
  EXPECT_EQ(a.maxval(), R(6));
  EXPECT_EQ(a.spnmi(), R(11));
  EXPECT_EQ(a.spnm1(), R(6));
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatMeasure, ThreeByFiveFromCooAndTfmt) {
  for (kind k : coo_and_tfmt) {
    SCOPED_TRACE(name_of(k));
    measure_cases<TypeParam>(k);
  }
}

TYPED_TEST(SpmatMeasure, ThreeByFiveFromCsr) {
  // One guard stands for each storage routine that measure_cases relies on directly; a new routine
  // used there needs its guard here.
  SPMAT_NEEDS_CSR_OWN(TypeParam, rowsum);
  SPMAT_NEEDS_CSR_OWN(TypeParam, arwsum);
  SPMAT_NEEDS_CSR_OWN(TypeParam, colsum);
  SPMAT_NEEDS_CSR_OWN(TypeParam, aclsum);
  SPMAT_NEEDS_CSR_OWN(TypeParam, get_diag);
  SPMAT_NEEDS_CSR_OWN(TypeParam, maxval);
  measure_cases<TypeParam>(kind::csr);
}

// Results without rows or columns hold one entry, 0 (not what the storage left unwritten).
TYPED_TEST(SpmatMeasure, EmptyShapesGiveOneZero) {
  using M = TypeParam;
  for (kind k : coo_and_tfmt) {
    SCOPED_TRACE(name_of(k));
    int32_t info = -1;
    typename M::mat rows0, cols0;
    // Only a length of 0 is raised to 1: with 0 rows and 5 columns, rowsum has one entry while
    // colsum keeps five. The diagonal length is the smaller dimension, so both shapes give it one
    // entry.
    hold<M>(rows0, k, 0, 5, {});
    hold<M>(cols0, k, 3, 0, {});
    EXPECT_EQ(reals(rows0.rowsum(info)), std::vector<double>{0});
    EXPECT_EQ(reals(rows0.arwsum(info)), std::vector<double>{0});
    EXPECT_EQ(reals(rows0.colsum(info)), std::vector<double>(5, 0.0));
    EXPECT_EQ(reals(rows0.get_diag(info)), std::vector<double>{0});
    EXPECT_EQ(reals(cols0.get_diag(info)), std::vector<double>{0});
    EXPECT_EQ(reals(cols0.aclsum(info)), std::vector<double>{0});
    EXPECT_EQ(reals(cols0.rowsum(info)), std::vector<double>(3, 0.0));
    EXPECT_EQ(info, 0);
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatMeasure, WithoutAMatrixEachIs1121) {
  using M = TypeParam;
  using V = typename M::value;
  using mat = typename M::mat;
  struct row {
    std::string name;
    std::function<bool(mat&, int32_t&)> op;  // false: the result shows the refusal
  };
  const V one(1);
  const mat other;
  // The arrays count as refused when they come back unallocated, the comparisons when they come
  // back false. Calls without a result end in true, leaving info and the record to show the
  // refusal. The recorded name is not always the method's: scalv and scals share one, and scalpid
  // and spaxpby use others.
  const std::vector<row> rows = {
      {"rowsum", [](mat& c, int32_t& info) { return !c.rowsum(info).allocated(); }},
      {"arwsum", [](mat& c, int32_t& info) { return !c.arwsum(info).allocated(); }},
      {"colsum", [](mat& c, int32_t& info) { return !c.colsum(info).allocated(); }},
      {"aclsum", [](mat& c, int32_t& info) { return !c.aclsum(info).allocated(); }},
      {"get_diag", [](mat& c, int32_t& info) { return !c.get_diag(info).allocated(); }},
      {"scal", [&](mat& c, int32_t& info) { return c.scalv(std::span<const V>(&one, 1), info, 'R'), true; }},
      {"scal", [&](mat& c, int32_t& info) { return c.scals(one, info), true; }},
      {"scalplusidentity", [&](mat& c, int32_t& info) { return c.scalpid(one, info), true; }},
      {"spaxby", [&](mat& c, int32_t& info) { return c.spaxpby(one, one, other, info), true; }},
      {"cmpval", [&](mat& c, int32_t& info) { return !c.cmpval(one, 1, info); }},
      {"cmpmat", [&](mat& c, int32_t& info) { return !c.cmpmat(other, 1, info); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh container and info = -1 for each row keep one operation's outcome from passing for
    // the next one's.
    mat c;
    int32_t info = -1;
    EXPECT_TRUE(r.op(c, info));
    EXPECT_EQ(info, kvl_err_invalid_mat_state_);
    EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, r.name}}));
  }
  // These three take no info argument, so a refusal shows only as a zero result and a record. The
  // two norms record themselves as csnmi and csnm1.
  const mat c;
  EXPECT_EQ(c.maxval(), 0);
  EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, "maxval"}}));
  EXPECT_EQ(c.spnmi(), 0);
  EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, "csnmi"}}));
  EXPECT_EQ(c.spnm1(), 0);
  EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, "csnm1"}}));
  {
    SCOPED_TRACE("the action in force is read: printed, the stack emptied");
    kvl_set_erraction(kvl_act_print_);
    const std::string err = kvl_test::stderr_of([&] { EXPECT_EQ(c.maxval(), 0); });
    EXPECT_NE(err.find("KORVEL Error (1121) in subroutine: maxval"), std::string::npos) << err;
    EXPECT_EQ(kvl_get_numerr(), 0);
    int32_t act = -1;
    // The operation must also leave the caller's error action as it found it.
    kvl_get_erraction(act);
    EXPECT_EQ(act, kvl_act_print_);
  }
}

TYPED_TEST(SpmatMeasure, ScalingsCombinationAndComparisons) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  using mat = typename M::mat;
  int32_t info = -1;
  mat a, b, none;
  hold<M>(a, kind::coo, 3, 5, three_by_five<I>());
  hold<M>(b, kind::tfmt, 3, 5, {{1, 1, 1.0}, {3, 5, 2.0}});
  {
    SCOPED_TRACE("spaxpby changes a only");
    // The result is 2a + 3b. Entry (1,1) becomes 2*1 + 3*1 = 5, while (3,5) is stored in b alone
    // and becomes 3*2 = 6, so a grows from six entries to seven.
    a.spaxpby(V(2), V(3), b, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(entries_of(*a.a),
              (Entries<I>{{1, 1, 5}, {1, 4, -4}, {2, 2, 6}, {2, 5, 8}, {3, 1, -10}, {3, 3, 12}, {3, 5, 6}}));
    EXPECT_EQ(entries_of(*b.a), (Entries<I>{{1, 1, 1.0}, {3, 5, 2.0}}));
  }
  {
    SCOPED_TRACE("b without storage");
    a.spaxpby(V(2), V(3), none, info);
    EXPECT_EQ(info, kvl_err_invalid_mat_state_);
    EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, "spaxby"}}));
    EXPECT_EQ(entries_of(*a.a).size(), 7u);
    // A tolerance of 1e3 exceeds every value here, so false can only come from the missing matrix.
    EXPECT_FALSE(a.cmpmat(none, 1e3, info));
    EXPECT_EQ(info, kvl_err_invalid_mat_state_);
    EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, "cmpmat"}}));
  }
  {
    SCOPED_TRACE("comparisons");
    mat c = a;
    EXPECT_TRUE(a.cmpmat(c, 0, info));
    EXPECT_FALSE(a.cmpmat(b, 0, info));
    EXPECT_EQ(info, 0);
    // The values stored in b are 1 and 2, each exactly 0.5 away from 1.5, so the tolerance is
    // inclusive. The unstored positions are not compared: a zero would be 1.5 away.
    EXPECT_TRUE(b.cmpval(V(1.5), 0.5, info));
    EXPECT_FALSE(b.cmpval(V(1.5), 0.25, info));
    EXPECT_EQ(info, 0);
  }
  {
    SCOPED_TRACE("scalings as the storage's own");
    mat c = a;
    auto own = a.a->make_copy();
    // Three factors fit the rows, the side taken without a letter, and five fit the columns,
    // chosen with 'r'. As the lengths differ, a mixed-up side cannot go unnoticed.
    const std::vector<V> rows{V(2), V(-1), V(0.5)}, cols{V(1), V(2), V(3), V(4), V(5)};
    c.scalv(rows, info);
    EXPECT_EQ(info, 0);
    own->scalv(rows, info);
    c.scalv(cols, info, 'r');
    own->scalv(cols, info, 'r');
    // The scalings build on one another in the same order on both copies. Entry (1,1) goes from 5
    // to 10 by its row, stays 10 by its column, and is -20 after this step.
    c.scals(V(-2), info);
    own->scals(V(-2), info);
    c.scalpid(V(0.5), info);
    own->scalpid(V(0.5), info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(entries_of(*c.a), entries_of(*own));
    // Two factors for three rows are refused by the storage, and the container must pass the code
    // on without a record of its own.
    c.scalv(std::span<const V>(rows.data(), 2), info);
    EXPECT_EQ(info, kvl_err_input_asize_invalid_i_);
    EXPECT_EQ(records(), (Records{{kvl_err_input_asize_invalid_i_, "scal"}}));  // the storage's alone
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatMeasure, ResultsThatCannotBeHad) {
  using M = TypeParam;
  using I = typename M::index;
  using mat = typename M::mat;
  mat a;
  hold<M>(a, kind::coo, 3, 5, three_by_five<I>());
  // The first member serves both as the trace label and as the name expected in the error record.
  const std::vector<std::pair<std::string, std::function<bool(int32_t&)>>> rows = {
      {"rowsum", [&](int32_t& info) { return a.rowsum(info).allocated(); }},
      {"arwsum", [&](int32_t& info) { return a.arwsum(info).allocated(); }},
      {"colsum", [&](int32_t& info) { return a.colsum(info).allocated(); }},
      {"aclsum", [&](int32_t& info) { return a.aclsum(info).allocated(); }},
      {"get_diag", [&](int32_t& info) { return a.get_diag(info).allocated(); }},
  };
  for (const auto& [name, op] : rows) {
    SCOPED_TRACE(name);
    int32_t info = -1;
    // The fault is armed around the one call and disarmed before the checks, which then run under
    // normal conditions.
    kvl::alloc_fault::arm(0);
    EXPECT_FALSE(op(info));
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, kvl_err_alloc_dealloc_);
    EXPECT_EQ(records(), (Records{{kvl_err_alloc_dealloc_, name}}));
  }
}

// A storage that has no sums of its own (the base class's 700): the container's sum fails.
TYPED_TEST(SpmatMeasure, AStorageWithoutTheSumFails) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  typename M::mat a;
  a.a = std::make_unique<kvl_test::bare<V, I>>();
  // The container does hold a storage here, so the missing-matrix refusal does not apply; with
  // this shape the result would have five entries.
  a.a->set_rows(3), a.a->set_cols(5);
  int32_t info = -1;
  const auto d = a.colsum(info);
  EXPECT_FALSE(d.allocated());
  // The caller sees the container's own code, not the base class's; the cause stays readable in
  // the second record, which names BARE.
  EXPECT_EQ(info, kvl_err_from_subroutine_);
  kvl_test::expect_error_records({{kvl_err_from_subroutine_, "colsum", "colsum"},
                                  {kvl_err_missing_override_method_, "colsum", "BARE"}});
}

}  // namespace
