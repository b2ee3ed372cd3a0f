// Reductions of every kind and family on a table of values per process: all-reduce and
// rooted, scalar, vector, matrix and strided forms, blocking and non-blocking.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "korvel/base/modules/penv/kvl_reduce.hpp"
#include "coll_env.hpp"

namespace {

// Runs the reduction wrappers on a six-column table whose entries follow from rank and column
// alone, so a process can work out the combined result locally and compare. Wrappers<T>::rows()
// ties a kind to its scalar, vector and matrix functions; value() supplies the inputs, expected()
// folds them, checked() drops columns without a fixed answer and expect_same() compares. The calls
// are collective, so all processes must go through the same rows and forms in the same order. The
// untyped tests at the end cover mode and request combinations, norms, repeatable sums and empty
// arrays.
enum class Kind { sum, max, min, amx, amn };

// The three signatures leave the result in the caller's own storage, so inputs have to be rebuilt
// before another reduction can be checked against the table.
template <class T>
struct Wrappers {
  using S = void (*)(const kvl_ctxt_type&, T&, const kvl_coll_args&);
  using V = void (*)(const kvl_ctxt_type&, kvl::penv::VecRef<T>, const kvl_coll_args&);
  using M = void (*)(const kvl_ctxt_type&, kvl::penv::MatRef<T>, const kvl_coll_args&);
  struct Row {
    Kind kind;
    S s;
    V v;
    M m;
  };
  static std::vector<Row> rows();
};

template <>
std::vector<Wrappers<int32_t>::Row> Wrappers<int32_t>::rows() {
  // Sum has to stay the first row in each specialisation: two tests take rows()[0], and
  // RootedNonBlockingReduction compares it with Kind::sum by name.
  return {{Kind::sum, kvl_msums, kvl_msumv, kvl_msumm},
          {Kind::max, kvl_mmaxs, kvl_mmaxv, kvl_mmaxm},
          {Kind::min, kvl_mmins, kvl_mminv, kvl_mminm},
          {Kind::amx, kvl_mamxs, kvl_mamxv, kvl_mamxm},
          {Kind::amn, kvl_mamns, kvl_mamnv, kvl_mamnm}};
}
template <>
std::vector<Wrappers<int64_t>::Row> Wrappers<int64_t>::rows() {
  return {{Kind::sum, kvl_esums, kvl_esumv, kvl_esumm},
          {Kind::max, kvl_emaxs, kvl_emaxv, kvl_emaxm},
          {Kind::min, kvl_emins, kvl_eminv, kvl_eminm},
          {Kind::amx, kvl_eamxs, kvl_eamxv, kvl_eamxm},
          {Kind::amn, kvl_eamns, kvl_eamnv, kvl_eamnm}};
}
template <>
std::vector<Wrappers<float>::Row> Wrappers<float>::rows() {
  return {{Kind::sum, kvl_ssums, kvl_ssumv, kvl_ssumm},
          {Kind::max, kvl_smaxs, kvl_smaxv, kvl_smaxm},
          {Kind::min, kvl_smins, kvl_sminv, kvl_sminm},
          {Kind::amx, kvl_samxs, kvl_samxv, kvl_samxm},
          {Kind::amn, kvl_samns, kvl_samnv, kvl_samnm}};
}
template <>
std::vector<Wrappers<double>::Row> Wrappers<double>::rows() {
  return {{Kind::sum, kvl_dsums, kvl_dsumv, kvl_dsumm},
          {Kind::max, kvl_dmaxs, kvl_dmaxv, kvl_dmaxm},
          {Kind::min, kvl_dmins, kvl_dminv, kvl_dminm},
          {Kind::amx, kvl_damxs, kvl_damxv, kvl_damxm},
          {Kind::amn, kvl_damns, kvl_damnv, kvl_damnm}};
}

// Six is tied to other code: the 2 by 3 matrix holds exactly this many elements, and checked() and
// RootedNonBlockingReduction single out column 5 as the last one.
constexpr int kCols = 6;

// Column k of process p. Column 2 ties in magnitude (3 against -3), column 3 ties between
// the first and the last process, column 4 holds +0 and -0, column 5 a NaN on the last
// process (reals) or the most negative value on process 0 (integers).
template <class T>
T value(int32_t p, int32_t np, int k) {
  switch (k) {
    case 0:
      return T(p + 1);
    case 1:
      // Signs alternate while the magnitude grows, so signed and absolute extrema differ. Four
      // processes hold 2, -3, 4, -5: max 4, min -5, largest magnitude -5, smallest magnitude 2.
      return T((p % 2 == 0 ? 1 : -1) * (p + 2));
    case 2:
      return T(p % 2 == 0 ? 3 : -3);
    case 3:
      // With four processes the values are 6, 5, 4, -6. The sum is 9, the smallest magnitude 4,
      // and the largest magnitude a tie that +6 must win although -6 comes last.
      return p == np - 1 ? T(-6) : T(6 - p);
    case 4:
      // Only process 1 holds -0, so with two or more processes both absolute extrema must come out
      // as +0.
      if constexpr (std::is_floating_point_v<T>) return p == 1 ? T(-0.0) : T(0.0);
      return T(0);
    default:
      if constexpr (std::is_floating_point_v<T>) {
        return p == np - 1 ? std::numeric_limits<T>::quiet_NaN() : T(p + 1);
      } else {
        // The magnitude of this value does not fit its own type. Adding 1 from each other process
        // moves the sum away from the limit, so it cannot overflow.
        return p == 0 ? std::numeric_limits<T>::min() : T(1);
      }
  }
}

template <class T>
bool is_nan(T v) {
  if constexpr (std::is_floating_point_v<T>) return std::isnan(v);
  return false;
}

template <class T>
long double magnitude(T v) {
  // Widening comes before negation because negating the most negative integer in its own type
  // overflows; for int32_t the result is 2147483648.
  return v < 0 ? -static_cast<long double>(v) : static_cast<long double>(v);
}

// The combined value of column k, folded over the processes in rank order. The absolute
// extrema are order-free: a NaN wins, then the magnitude, then the larger signed value
// (+0 over -0).
template <class T>
T expected(Kind kind, int32_t np, int k) {
  // The fold starts from process 0, so with a single process the loop is skipped and the result is
  // that process's own value.
  T acc = value<T>(0, np, k);
  for (int32_t p = 1; p < np; ++p) {
    const T v = value<T>(p, np, k);
    switch (kind) {
      case Kind::sum:
        acc = acc + v;
        break;
      case Kind::max:
        // std::max and std::min keep acc when the comparison is false. That makes a NaN result
        // depend on order and lets the first of two equal zeros decide the sign, which is why
        // neither is compared for these kinds.
        acc = std::max(acc, v);
        break;
      case Kind::min:
        acc = std::min(acc, v);
        break;
      case Kind::amx:
      case Kind::amn: {
        if (is_nan(acc)) break;
        // Comparisons with a NaN are false, so without this test a NaN arriving after an ordinary
        // number would be dropped.
        if (is_nan(v)) {
          acc = v;
          break;
        }
        const long double ma = magnitude(acc), mv = magnitude(v);
        const bool better = kind == Kind::amx ? mv > ma : mv < ma;
        // Decides ties in magnitude. From acc = -3 and v = 3, v is larger and replaces acc; from
        // acc = 3 and v = -3 nothing changes. Since -0 == +0, zeros need the sign bits: +0
        // replaces -0, but not the reverse.
        const bool larger = v > acc || (v == acc && !std::signbit(static_cast<double>(v)) &&
                                        std::signbit(static_cast<double>(acc)));
        if (better || (mv == ma && larger)) acc = v;
        break;
      }
    }
  }
  return acc;
}

// Max and min with a NaN depend on MPI's order of combination; they are not checked.
template <class T>
bool checked(Kind kind, int32_t np, int k) {
  // Integers are checked in every column, as their column 5 holds ordinary numbers. For reals,
  // column 5 still counts for the sum and the absolute extrema, where a NaN must come through.
  if (!std::is_floating_point_v<T> || k != 5) return true;
  return kind != Kind::max && kind != Kind::min;
}

template <class T>
void expect_same(T got, T want, Kind kind, int k) {
  SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << " column " << k);
  if constexpr (std::is_floating_point_v<T>) {
    // A NaN is unequal even to itself, so it has to be handled before the final EXPECT_EQ.
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got));
      return;
    }
    // The sign of a zero is specified only for the absolute extrema.
    if (kind == Kind::amx || kind == Kind::amn) {
      EXPECT_EQ(std::signbit(got), std::signbit(want));
    }
  }
  EXPECT_EQ(got, want);
}

template <class T>
kvl::Array1<T> own_values() {
  kvl::Array1<T> v;
  v.allocate(kCols);
  for (int k = 0; k < kCols; ++k) v[k] = value<T>(coll_rank(), coll_np(), k);
  return v;
}

template <class T>
class ReduceTest : public ::testing::Test {};
using Families = ::testing::Types<int32_t, int64_t, float, double>;
TYPED_TEST_SUITE(ReduceTest, Families);

TYPED_TEST(ReduceTest, AllReduceOfEveryKindInEveryForm) {
  using T = TypeParam;
  const int32_t np = coll_np();
  for (const auto& row : Wrappers<T>::rows()) {
    kvl::Array1<T> vec = own_values<T>();
    row.v(coll_ctxt(), vec, {});

    kvl::Array1<T> scal = own_values<T>();
    // An explicit root of -1 must behave like the default arguments used for the vector: every
    // process receives the result. This makes one collective call per column.
    for (int k = 0; k < kCols; ++k) row.s(coll_ctxt(), scal[k], {.root = -1});

    kvl::Array2<T> mat;
    mat.allocate(2, 3);
    // Filled and later compared through the same linear index, so the check does not depend on how
    // rows and columns map to storage.
    for (int k = 0; k < kCols; ++k) mat[k] = value<T>(coll_rank(), np, k);
    row.m(coll_ctxt(), mat, {});

    // Every other element of a longer array; the elements between stay untouched.
    kvl::Array1<T> wide;
    wide.allocate(2 * kCols);
    for (int k = 0; k < kCols; ++k) {
      wide[2 * k] = value<T>(coll_rank(), np, k);
      wide[2 * k + 1] = T(99);
    }
    row.v(coll_ctxt(), kvl::StridedView<T>(wide.data(), kCols, 2), {});

    EXPECT_EQ(mat.extent(1), 2);
    EXPECT_EQ(mat.extent(2), 3);
    for (int k = 0; k < kCols; ++k) {
      if (!checked<T>(row.kind, np, k)) continue;
      const T want = expected<T>(row.kind, np, k);
      expect_same(vec[k], want, row.kind, k);
      expect_same(scal[k], want, row.kind, k);
      expect_same(mat[k], want, row.kind, k);
      expect_same(wide[2 * k], want, row.kind, k);
      EXPECT_EQ(wide[2 * k + 1], T(99));
    }
  }
}

TYPED_TEST(ReduceTest, ToANonZeroRootOnlyTheRootReceives) {
  using T = TypeParam;
  // The last rank serves as root; with one process that is rank 0 and the test amounts to an
  // all-reduce.
  const int32_t np = coll_np(), me = coll_rank(), root = np - 1;
  for (const auto& row : Wrappers<T>::rows()) {
    kvl::Array1<T> vec = own_values<T>();
    row.v(coll_ctxt(), vec, {.root = root});
    T first = value<T>(me, np, 0);
    row.s(coll_ctxt(), first, {.root = root});
    for (int k = 0; k < kCols; ++k) {
      if (!checked<T>(row.kind, np, k)) continue;
      // The other processes must find their own input unchanged, not a partial result.
      const T want = me == root ? expected<T>(row.kind, np, k) : value<T>(me, np, k);
      expect_same(vec[k], want, row.kind, k);
    }
    EXPECT_EQ(first, me == root ? expected<T>(row.kind, np, 0) : value<T>(me, np, 0));
  }
}

TYPED_TEST(ReduceTest, NonBlockingStartsThenCompletesOnEachRequest) {
  using T = TypeParam;
  const int32_t np = coll_np();
  for (const auto& row : Wrappers<T>::rows()) {
    kvl::Array1<T> vec = own_values<T>();
    T first = value<T>(coll_rank(), np, 0);
    kvl::Array1<T> wide;
    wide.allocate(2 * kCols);
    for (int k = 0; k < kCols; ++k) wide[2 * k] = value<T>(coll_rank(), np, k);
    const kvl::StridedView<T> section(wide.data(), kCols, 2);
    kvl_request rv, rs, rw;

    // Bit 1 of the mode starts an operation and bit 2 completes it. The arrays and the scalar must
    // stay alive and in place between the two calls.
    row.v(coll_ctxt(), vec, {.mode = 1, .request = &rv});
    row.s(coll_ctxt(), first, {.mode = 3, .request = &rs});  // both bits: only starts
    row.v(coll_ctxt(), section, {.mode = 1, .request = &rw});
    // A strided section travels in a private copy, written back by the completing call.
    for (int k = 0; k < kCols; ++k) EXPECT_TRUE(wide[2 * k] == value<T>(coll_rank(), np, k) || k == 5);

    // Completion runs in the reverse order of the starts, so each request has to identify its own
    // operation rather than rely on call order.
    row.v(coll_ctxt(), section, {.mode = 2, .request = &rw});
    row.s(coll_ctxt(), first, {.mode = 2, .request = &rs});
    row.v(coll_ctxt(), vec, {.mode = 2, .request = &rv});
    EXPECT_TRUE(rv.is_null());
    EXPECT_TRUE(rs.is_null());
    EXPECT_TRUE(rw.is_null());
    for (int k = 0; k < kCols; ++k) {
      if (!checked<T>(row.kind, np, k)) continue;
      expect_same(vec[k], expected<T>(row.kind, np, k), row.kind, k);
      expect_same(wide[2 * k], expected<T>(row.kind, np, k), row.kind, k);
    }
    EXPECT_EQ(first, expected<T>(row.kind, np, 0));
  }
}

// Two strided starts outstanding at once: each completing call writes back its own section,
// also where MPI hands operations that are complete at start one shared handle.
TYPED_TEST(ReduceTest, TwoStridedStartsKeepTheirOwnWriteBack) {
  using T = TypeParam;
  const int32_t np = coll_np();
  const auto rows = Wrappers<T>::rows();
  // This refers into the local vector, so rows must be kept; binding to an element of a temporary
  // returned by rows() would leave a dangling reference.
  const auto& row = rows[0];
  kvl::Array1<T> a, b;
  a.allocate(2 * kCols);
  b.allocate(2 * kCols);
  for (int k = 0; k < kCols; ++k) a[2 * k] = b[2 * k] = value<T>(coll_rank(), np, k);
  kvl_request ra, rb;
  // The view is a temporary. The completing call builds another with the same pointer, length and
  // stride, so nothing may depend on this view object surviving.
  row.v(coll_ctxt(), kvl::StridedView<T>(a.data(), kCols, 2), {.mode = 1, .request = &ra});
  row.v(coll_ctxt(), kvl::StridedView<T>(b.data(), kCols, 2), {.mode = 1, .request = &rb});
  row.v(coll_ctxt(), kvl::StridedView<T>(a.data(), kCols, 2), {.mode = 2, .request = &ra});
  row.v(coll_ctxt(), kvl::StridedView<T>(b.data(), kCols, 2), {.mode = 2, .request = &rb});
  for (int k = 0; k < kCols; ++k) {
    if (!checked<T>(row.kind, np, k)) continue;
    expect_same(a[2 * k], expected<T>(row.kind, np, k), row.kind, k);
    expect_same(b[2 * k], expected<T>(row.kind, np, k), row.kind, k);
  }
}

TYPED_TEST(ReduceTest, RootedNonBlockingReduction) {
  using T = TypeParam;
  const int32_t np = coll_np(), me = coll_rank(), root = np - 1;
  kvl::Array1<T> vec = own_values<T>();
  kvl_request req;
  Wrappers<T>::rows()[0].v(coll_ctxt(), vec, {.root = root, .mode = 1, .request = &req});
  Wrappers<T>::rows()[0].v(coll_ctxt(), vec, {.root = root, .mode = 2, .request = &req});
  // Stops before column 5, whose sum is a NaN for reals and would fail a plain equality check.
  for (int k = 0; k < kCols - 1; ++k)
    EXPECT_EQ(vec[k], me == root ? expected<T>(Kind::sum, np, k) : value<T>(me, np, k));
}

TEST(ReduceModes, ModeAndRequestDecideThePath) {
  // The total is 1 + 2 + ... + np, 10 for four processes; such small integers are exact in double,
  // so equality is a fair test.
  const double mine = coll_rank() + 1.0, total = coll_np() * (coll_np() + 1) / 2.0;
  kvl_request req;

  double x = mine;
  kvl_dsums(coll_ctxt(), x, {.mode = 0, .request = &req});  // neither bit: nothing at all
  EXPECT_EQ(x, mine);
  EXPECT_TRUE(req.is_null());

  x = mine;
  kvl_dsums(coll_ctxt(), x, {.mode = 1});  // a mode without a request blocks
  EXPECT_EQ(x, total);

  x = mine;
  kvl_dsums(coll_ctxt(), x, {.request = &req});  // a request without a mode blocks
  EXPECT_EQ(x, total);
  EXPECT_TRUE(req.is_null());
}

TEST(ReduceNorm, PartialNormsCombineIntoOne) {
  const int32_t me = coll_rank(), np = coll_np();
  // Ranks 0 and 1 give sqrt(9 + 16) = 5 and further ranks add zero; a process on its own keeps 3.
  const double part = me == 0 ? 3.0 : me == 1 ? 4.0 : 0.0;
  const double want = np == 1 ? 3.0 : 5.0;

  double d = part;
  kvl_d_nrm2s(coll_ctxt(), d);
  EXPECT_EQ(d, want);
  float s = static_cast<float>(part);
  kvl_s_nrm2s(coll_ctxt(), s);
  EXPECT_EQ(s, static_cast<float>(want));

  kvl::Array1<double> v;
  v.allocate(2);
  v[0] = part;
  v[1] = 0.0;
  kvl_d_nrm2v(coll_ctxt(), v);
  EXPECT_EQ(v[0], want);
  // The zero beside the norm shows that elements are combined separately, not folded into one norm
  // for the array.
  EXPECT_EQ(v[1], 0.0);
  kvl::Array1<float> sv;
  sv.allocate(2);
  sv[0] = static_cast<float>(part);
  sv[1] = 0.0f;
  kvl_s_nrm2v(coll_ctxt(), sv, {.root = 0});
  // Only the root's first element is checked here, while the second is zero on every process
  // whether or not it received the result.
  if (me == 0) {
    EXPECT_EQ(sv[0], static_cast<float>(want));
  }
  EXPECT_EQ(sv[1], 0.0f);
}

TEST(ReduceSum, EverySumPathGivesTheSameBits) {
  // Values whose rounded total depends on the order of addition.
  const float mine = 0.1f * static_cast<float>(coll_rank() + 1) + 1e-7f * static_cast<float>(coll_rank());
  float raw = 0.0f;
  MPI_Allreduce(&mine, &raw, 1, MPI_FLOAT, MPI_SUM, MPI_COMM_WORLD);
  // Two identical scalar calls test repeatability. The vector has length 1 to match the direct MPI
  // call, since MPI may choose another algorithm, and so another order of addition, for other
  // lengths.
  float a = mine, b = mine;
  kvl_ssums(coll_ctxt(), a);
  kvl_ssums(coll_ctxt(), b);
  kvl::Array1<float> v;
  v.allocate(1);
  v[0] = mine;
  kvl_ssumv(coll_ctxt(), v);
  EXPECT_EQ(std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b));
  EXPECT_EQ(std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(v[0]));
  EXPECT_EQ(std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(raw));
}

TEST(ReduceEmpty, EmptyArraysTakePartAndStayEmpty) {
  kvl::Array1<int64_t> v;
  v.allocate(0);
  kvl_esumv(coll_ctxt(), v);
  kvl::Array2<double> m;
  m.allocate(0, 3);
  // Zero rows but three columns: the array has no elements, yet its second extent must survive the
  // call.
  kvl_dmaxm(coll_ctxt(), m);
  EXPECT_EQ(v.size(), 0);
  EXPECT_EQ(m.extent(2), 3);
  // The context is still in step: a following reduction is correct.
  int32_t one = 1;
  kvl_msums(coll_ctxt(), one);
  EXPECT_EQ(one, coll_np());
}

}  // namespace
