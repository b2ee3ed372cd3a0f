// The same checks over the six element types: values, bounds and the per-type routine names
// and type texts of the error records.
#include <algorithm>
#include <complex>
#include <functional>
#include <type_traits>

#include "realloc_support.hpp"

using realloc_test::make1;
using realloc_test::make2;
using kvl_test::pop_error_records;
using realloc_test::values;

namespace {

// Runs the resize, growth, copy and move routines on real arrays and checks contents, bounds,
// storage addresses and error records. A Member ties an element type to a letter and a type text.
// EachType uses these to turn integer lists into typed vectors and name patterns into expected
// routine names. Within a test the arrays and info pass from one call to the next, so an expected
// value often depends on the calls before it and the steps can't be reordered freely.
template <class T, char Letter>
struct Member {
  using type = T;
  static constexpr char letter = Letter;
  static const char* kind();
};
using M = Member<int32_t, 'm'>;
using E = Member<int64_t, 'e'>;
using S = Member<float, 's'>;
using D = Member<double, 'd'>;
using C = Member<std::complex<float>, 'c'>;
using Z = Member<std::complex<double>, 'z'>;
// The primary template only declares kind(), so a further member needs a specialization here, or
// the program fails to link once RecordsNameTheFormAndType uses it.
template <> const char* M::kind() { return "integer(kvl_mpk_)"; }
template <> const char* E::kind() { return "integer(kvl_epk_)"; }
template <> const char* S::kind() { return "real(kvl_spk_)"; }
template <> const char* D::kind() { return "real(kvl_dpk_)"; }
template <> const char* C::kind() { return "complex(kvl_spk_)"; }
template <> const char* Z::kind() { return "complex(kvl_dpk_)"; }

template <class P>
class EachType : public realloc_test::ErrorFixture {
 protected:
  using T = typename P::type;
  // The values pass through int, so complex elements get a zero imaginary part. Keep them small
  // enough for float to hold exactly.
  static std::vector<T> vec(std::initializer_list<int> v) {
    std::vector<T> out;
    for (int x : v) out.push_back(static_cast<T>(x));
    return out;
  }
  // The pattern with '?' replaced by this member's letter, as the test expects it.
  static std::string named(std::string pattern) {
    // The pattern is a by-value copy, so the case table keeps its '?'. For D, "kvl_r_m_2_?_rk1"
    // becomes "kvl_r_m_2_d_rk1".
    for (char& ch : pattern)
      if (ch == '?') ch = P::letter;
    return pattern;
  }
};
using Members = ::testing::Types<M, E, S, D, C, Z>;
TYPED_TEST_SUITE(EachType, Members);

TYPED_TEST(EachType, ReallocKeepsLeadAndPads) {
  using T = typename TypeParam::type;
  kvl::Array1<T> a = make1<T>(3, this->vec({10, 11, 12, 13}));
  int32_t info = -1;
  // Bounds go from 3..6 to 2..7. Elements keep their position, not their index: 10 moves from
  // index 3 to index 2, and the two added places take the pad 9.
  kvl_realloc(6, a, info, T(9), 2);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(a.lbound(), 2);
  EXPECT_EQ(values(a), this->vec({10, 11, 12, 13, 9, 9}));
  const T* storage = a.data();
  // Size and lower bound already match, so the storage must stay the same and the new pad 1 must
  // appear nowhere.
  kvl_realloc(int64_t{6}, a, info, T(1), int64_t{2});
  EXPECT_EQ(a.data(), storage);
  EXPECT_EQ(values(a), this->vec({10, 11, 12, 13, 9, 9}));

  kvl::Array2<T> m = make2<T>(1, 1, 4, 2, this->vec({1, 3, 5, 7, 2, 4, 6, 8}));
  // The columns are (1,3,5,7) and (2,4,6,8). Cutting to two rows keeps 1,3 and 2,4, and the added
  // third column is all pad.
  kvl_realloc(int32_t{2}, int64_t{3}, m, info, T(9));
  ASSERT_EQ(info, 0);
  EXPECT_EQ(values(m), this->vec({1, 3, 2, 4, 9, 9}));
  // Without a pad, added complex elements are zero, as a fresh allocation leaves them, also
  // where the kept columns stood before they moved.
  if constexpr (!std::is_trivially_default_constructible_v<T>) {
    // std::complex has a non-trivial default constructor, so this branch is compiled for C and Z
    // only.
    kvl::Array2<T> g = make2<T>(1, 1, 2, 3, this->vec({1, 2, 3, 4, 5, 6}));
    kvl_realloc(int32_t{3}, int64_t{3}, g, info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(values(g), this->vec({1, 2, 0, 3, 4, 0, 5, 6, 0}));
    // Row three is dropped and a fourth column added. Offsets 6 and 7 held 5 and 6 in the 3 x 3
    // layout and must now read 0, which catches stale values left behind by the shift.
    kvl_realloc(int32_t{2}, int64_t{4}, g, info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(values(g), this->vec({1, 2, 3, 4, 5, 6, 0, 0}));
  }
}

TYPED_TEST(EachType, GrowthCopiesAndMoves) {
  using T = typename TypeParam::type;
  kvl::Array1<T> v = make1<T>(1, this->vec({1, 2, 3, 4, 5, 6, 7, 8}));
  int32_t info = -1;
  // Growth overshoots the request: asking for 9 turns 8 elements into 10, and asking for 11 turns
  // 10 into 12. The pad fills the surplus places too.
  kvl_ensure_size(9, v, info, T(-1));
  ASSERT_EQ(info, 0);
  EXPECT_EQ(values(v), this->vec({1, 2, 3, 4, 5, 6, 7, 8, -1, -1}));
  kvl_ensure_size(int64_t{11}, v, info, T(-2));
  EXPECT_EQ(v.size(), 12);
  EXPECT_EQ(v(12), T(-2));

  kvl::Array1<T> out;
  // Four elements from offset 1 in steps of 3 are offsets 1, 4, 7 and 10. The last one is the -2
  // padded in by the second growth.
  kvl_cpy(kvl::StridedView<T>(v.data() + 1, 4, 3), out, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(values(out), this->vec({2, 5, 8, -2}));

  kvl::Array1<T> kept = make1<T>(-2, this->vec({4, 5}));
  // The target already holds four elements from bound 1. It must take over both the length 2 and
  // the lower bound -2 of the source.
  kvl_ab_cpy(kept, out, info);
  EXPECT_EQ(out.lbound(), -2);
  EXPECT_EQ(values(out), this->vec({4, 5}));

  const T* storage = out.data();
  // The target's twelve old elements are replaced. The equal address shows that the storage itself
  // was handed over, and kvl_size reads 0 for the emptied source.
  kvl_move_alloc(out, v, info);
  EXPECT_EQ(v.data(), storage);
  EXPECT_FALSE(out.allocated());
  EXPECT_EQ(kvl_size(out), 0);
  EXPECT_EQ(kvl_size(v), 2);
}

TYPED_TEST(EachType, RecordsNameTheFormAndType) {
  using T = typename TypeParam::type;
  struct Case {
    std::function<void(int32_t&)> call;
    std::vector<std::string> names;  // newest first
    int64_t e1;                      // of the 4025 record
  };
  kvl::Array1<T> a, b;
  kvl::Array2<T> m;
  kvl::Array1<T> src = make1<T>(1, this->vec({1, 2}));
  // The integer types of the size arguments select the overload, hence the m, e, em and me names.
  // The negative sizes all differ, so the first integer of a record identifies its call.
  const Case cases[] = {
      {[&](int32_t& i) { kvl_realloc(-1, a, i); }, {"kvl_r_m_?_rk1"}, -1},
      {[&](int32_t& i) { kvl_realloc(int64_t{-2}, a, i); }, {"kvl_r_e_?_rk1"}, -2},
      {[&](int32_t& i) { kvl_realloc(-3, 1, m, i); }, {"kvl_r_m_?_rk2"}, -3},
      {[&](int32_t& i) { kvl_realloc(int64_t{1}, int64_t{-4}, m, i); }, {"kvl_r_e_?_rk2"}, -4},
      {[&](int32_t& i) { kvl_realloc(int64_t{-5}, 1, m, i); }, {"kvl_r_em_?_rk2"}, -5},
      {[&](int32_t& i) { kvl_realloc(1, int64_t{-6}, m, i); }, {"kvl_r_me_?_rk2"}, -6},
      {[&](int32_t& i) { kvl_realloc(-7, a, b, i); }, {"kvl_r_m_2_?_rk1", "kvl_r_m_?_rk1"}, -7},
      {[&](int32_t& i) { kvl_realloc(int64_t{-8}, a, b, i); }, {"kvl_r_e_2_?_rk1", "kvl_r_e_?_rk1"}, -8},
      {[&](int32_t& i) {
         // With 0 armed the very next allocation fails. The array is still unallocated, so a
         // request for 3 has to allocate.
         kvl::alloc_fault::arm(0);
         kvl_ensure_size(3, a, i);
       },
       {"kvl_ensure_m_sz_?_rk", "kvl_r_m_?_rk1"}, 3},
      {[&](int32_t& i) {
         kvl::alloc_fault::arm(0);
         kvl_ensure_size(int64_t{4}, a, i);
       },
       {"kvl_ensure_e_sz_?_rk", "kvl_r_e_?_rk1"}, 4},
      {[&](int32_t& i) {
         kvl::alloc_fault::arm(0);
         kvl_cpy(src, a, i);
       },
       {"kvl_cpy_?_rk1", "kvl_r_m_?_rk1"}, 2},
      {[&](int32_t& i) {
         kvl::alloc_fault::arm(0);
         kvl_ab_cpy(src, a, i);
       },
       {"kvl_ab_cpy_?_rk1", "kvl_r_m_?_rk1"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(this->named(c.names.front()));
    int32_t info = 0;
    c.call(info);
    EXPECT_NE(info, 0);
    const auto recs = pop_error_records();
    ASSERT_EQ(recs.size(), c.names.size());
    for (std::size_t k = 0; k < recs.size(); ++k) EXPECT_EQ(recs[k].name, this->named(c.names[k]));
    // Records come newest first, so back() is the one written where the failure was found, and the
    // names before it belong to the enclosing routines.
    EXPECT_EQ(recs.back().code, 4025);
    EXPECT_EQ(recs.back().ints[0], c.e1);
    EXPECT_EQ(recs.back().text, TypeParam::kind());
  }
  EXPECT_FALSE(a.allocated());
  EXPECT_FALSE(m.allocated());
}

// Copies of more than 8 MiB land in blocks of their own kind (aligned, on huge pages, not set
// up before the copy): every element arrives, and the block then grows, shrinks, is copied
// and released as any other.
TYPED_TEST(EachType, LargeCopiesLandWholeAndResize) {
  using T = typename TypeParam::type;
  // Five elements past 8 MiB for whichever size T has: 1048581 for double, 524293 for
  // std::complex<double>.
  const int64_t n = (int64_t{8} << 20) / static_cast<int64_t>(sizeof(T)) + 5;
  kvl::Array1<T> src;
  ASSERT_TRUE(src.allocate(n));
  // Values cycle through 1 to 1000, exact in all six types. The first three are the 1, 2, 3
  // expected after the shrink below.
  for (int64_t k = 0; k < n; ++k) src[k] = static_cast<T>(k % 1000 + 1);
  const auto same_lead = [&](const kvl::Array1<T>& a, int64_t count) {
    return std::equal(src.data(), src.data() + count, a.data());
  };
  int32_t info = -1;
  kvl::Array1<T> out;
  kvl_cpy(src, out, info);
  ASSERT_EQ(info, 0);
  ASSERT_EQ(out.size(), n);
  EXPECT_TRUE(same_lead(out, n));

  kvl_realloc(n + n / 4, out, info, T(-1));
  ASSERT_EQ(info, 0);
  EXPECT_TRUE(same_lead(out, n));
  // Checks the first and the last added element, so a pad that stops short shows up.
  EXPECT_EQ(out(n + 1), T(-1));
  EXPECT_EQ(out(n + n / 4), T(-1));
  kvl_realloc(int64_t{3}, out, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(values(out), this->vec({1, 2, 3}));

  kvl::Array1<T> kept;
  kvl_ab_cpy(src, kept, info);
  ASSERT_EQ(info, 0);
  EXPECT_TRUE(same_lead(kept, n));
  const kvl::Array1<T> copy(kept);
  EXPECT_TRUE(same_lead(copy, n));
  kvl::Array2<T> block;
  // Only whole columns of 1000 are viewed. For double that is 1048 columns, which leaves the last
  // 581 elements out of the copy and the comparison.
  kvl_cpy(kvl::MatView<const T>(src.data(), 1000, n / 1000), block, info);
  ASSERT_EQ(info, 0);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), src.data()));
}

}  // namespace
