// Clipping and transposes of the sparse matrix containers, d and z of both widths: the window
// and its renumbering, the diagonal clips, the three window forms' destinations, refusals and
// failures; transposes in place and into another container, conjugation, blocks left alone.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "tests/base/modules/serial/spmat_reshape_test_support.hpp"

namespace {

using namespace spmat_test;

// Checks clipping and transposing of sparse containers for real and complex values with 4-byte and
// 8-byte indices. The fixture SpmatClip holds one 5x5 entry list; a test loads it in a storage
// format, runs the copying form and the in-place form, and compares entries, sizes, format and
// header flags with written-out results. Failures are provoked by arming the allocation fault or
// by giving the test format a code to fail with, after which records() is compared. It yields the
// newest record first and takes what it returns, so a later comparison sees just what was added
// since.
template <class V, class I>
struct Pair {
  using value = V;
  using index = I;
};
using Four = ::testing::Types<Pair<double, int32_t>, Pair<std::complex<double>, int32_t>, Pair<double, int64_t>,
                              Pair<std::complex<double>, int64_t>>;

template <class P>
struct SpmatClip : SpmatTest {
  using V = typename P::value;
  using I = typename P::index;
  using mat = kvl::spmat<V, I>;
  using coo = kvl::coo_sparse_mat<V, I>;
  using E = Entries<I>;
  using opts = kvl::clip_opts<I>;

  // 5x5: the diagonal, (2,4), (3,4), (4,2), (5,1).
  const E five{{1, 1, 1.0}, {2, 2, 2.0}, {2, 4, 3.0}, {3, 3, 4.0}, {3, 4, 5.0},
               {4, 2, 6.0}, {4, 4, 7.0}, {5, 1, 8.0}, {5, 5, 9.0}};
  // Keeps the order of the list and leaves (2,4), (3,4), (4,2) and (5,1), the result expected of a
  // diagonal clip of five.
  E off_diagonal() const {
    E out;
    for (const auto& t : five)
      if (t.i != t.j) out.push_back(t);
    return out;
  }
  // The cast is unchecked: it is valid only while the container holds a COO object, as it does
  // after a diagonal clip.
  const coo& as_coo(const mat& c) const { return static_cast<const coo&>(*c.a); }
};
TYPED_TEST_SUITE(SpmatClip, Four);

TYPED_TEST(SpmatClip, TheWindowAndItsRenumbering) {
  using F = TestFixture;
  using I = typename F::I;
  using E = typename F::E;
  // m and n are the sizes expected of the result, want its entries in row order.
  struct row {
    const char* name;
    typename F::opts o;
    I m, n;
    E want;
  };
  // With renumbering an entry (i, j) becomes (i - imin + 1, j - jmin + 1): in the first row (2,4)
  // turns into (1,3), and the sizes shrink to 2 x 3. Without it the indices and that dimension
  // stay, hence 5 in the second and third rows. Rows 3..2 give 2 - 3 + 1 = 0 rows, while the
  // columns keep their 5.
  const std::vector<row> rows{
      {"2..3 x 2..4", {.imin = 2, .imax = 3, .jmin = 2, .jmax = 4}, 2, 3, {{1, 1, 2.0}, {1, 3, 3.0}, {2, 2, 4.0}, {2, 3, 5.0}}},
      {"indices kept",
       {.imin = 2, .imax = 3, .jmin = 2, .jmax = 4, .rscale = false, .cscale = false},
       5, 5, {{2, 2, 2.0}, {2, 4, 3.0}, {3, 3, 4.0}, {3, 4, 5.0}}},
      {"rows kept, columns renumbered",
       {.imin = 2, .imax = 3, .jmin = 2, .jmax = 4, .rscale = false},
       5, 3, {{2, 1, 2.0}, {2, 3, 3.0}, {3, 2, 4.0}, {3, 3, 5.0}}},
      {"imax below imin", {.imin = 3, .imax = 2}, 0, 5, {}},
      {"no argument", {}, 5, 5, this->five},
  };
  for (const auto type : {"CSR", "COO"}) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(type) + ", " + r.name);
      typename F::mat a, b, ip;
      in_class(a, 5, 5, this->five, type);
      // Set so that the check on b below means something: a window of a symmetric matrix need not
      // be symmetric, so the flag must not be carried over.
      a.set_symmetric(true);
      int32_t info = -1;
      a.m_csclip(b, info, r.o);
      EXPECT_EQ(info, 0);
      EXPECT_EQ(b.get_fmt(), "COO  ");
      EXPECT_EQ(b.get_nrows(), r.m);
      EXPECT_EQ(b.get_ncols(), r.n);
      EXPECT_EQ(entries_in(b), r.want);
      EXPECT_TRUE(b.is_asb());
      EXPECT_FALSE(b.is_symmetric());
      // The copying form must leave its source alone; the same a serves b_csclip further down.
      EXPECT_EQ(entries_in(a), this->five);
      // In place and into a COO object: the same matrix.
      in_class(ip, 5, 5, this->five, type);
      ip.m_csclip_ip(info, r.o);
      EXPECT_EQ(info, 0);
      EXPECT_EQ(ip.get_fmt(), "COO  ");
      EXPECT_EQ(entries_in(ip), r.want);
      typename F::coo o;
      // This form fills a bare storage object, so the result is read from o directly and not
      // through a container.
      a.b_csclip(o, info, r.o);
      EXPECT_EQ(info, 0);
      EXPECT_EQ(o.get_nrows(), r.m);
      EXPECT_EQ(stored(o), r.want);
    }
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatClip, DiagonalClipsKeepTheOtherEntriesInOrder) {
  using F = TestFixture;
  {
    SCOPED_TRACE("a diagonal matrix: an empty COO of its size");
    typename F::mat a, b;
    // Nothing is left after the clip, yet the 4 x 3 size has to survive without any entry to show
    // it.
    in_class(a, 4, 3, {{1, 1, 1.0}, {3, 3, 2.0}}, "CSR");
    int32_t info = -1;
    a.clip_d(b, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(b.get_fmt(), "COO  ");
    EXPECT_EQ(b.get_nrows(), 4);
    EXPECT_EQ(b.get_ncols(), 3);
    EXPECT_EQ(b.get_nzeros(), 0);
    EXPECT_EQ(entries_in(a).size(), 2u);
  }
  for (const auto type : {"CSR", "COO", "CSC"}) {
    SCOPED_TRACE(type);
    typename F::mat a, b;
    in_class(a, 5, 5, this->five, type);
    // Marks the header of a, so that finding the flag in b proves the header was copied along with
    // the entries.
    a.set_unit(true);
    // Only the 4-byte containers are given this flag. It is set on the destination beforehand to
    // see that the clip clears it.
    if constexpr (std::is_same_v<typename F::I, int32_t>) b.set_remote_build();
    int32_t info = -1;
    a.clip_d(b, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(b.get_fmt(), "COO  ");
    EXPECT_EQ(stored(this->as_coo(b)), this->off_diagonal());
    EXPECT_TRUE(b.is_unit());  // a's header
    EXPECT_TRUE(b.is_by_rows());
    if constexpr (std::is_same_v<typename F::I, int32_t>) {
      EXPECT_FALSE(b.is_remote_build());
    }
    // The arrays have room for the four kept entries and no more, although five has nine.
    EXPECT_EQ(b.get_size(), static_cast<typename F::I>(this->off_diagonal().size()));
    a.clip_d_ip(info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(a.get_fmt(), "COO  ");
    EXPECT_EQ(stored(this->as_coo(a)), this->off_diagonal());
  }
  if constexpr (std::is_same_v<typename F::I, int32_t>) {
    SCOPED_TRACE("ECSR");
    typename F::mat a;
    in_class(a, 5, 5, this->five, "CSR");
    // The mold is a temporary that dies at the end of this statement, so the container must hold
    // an object of its own; the format check on the next line reads that one.
    a.asb(std::make_unique<kvl::ecsr_sparse_mat<typename F::V>>().get());
    ASSERT_EQ(a.get_fmt(), "ECSR ");
    int32_t info = -1;
    a.clip_d_ip(info);
    EXPECT_EQ(a.get_fmt(), "COO  ");
    EXPECT_EQ(stored(this->as_coo(a)), this->off_diagonal());
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatClip, ANullSourceIs1121AndKeepsTheDestination) {
  using F = TestFixture;
  typename F::mat a, b;
  in_class(b, 2, 2, {{1, 2, 1.0}}, "CSR");
  // The address is compared at the end: a refused call must neither release nor replace what b
  // holds.
  const auto* held = b.a.get();
  int32_t info = -1;
  a.m_csclip(b, info);
  EXPECT_EQ(info, kvl_err_invalid_mat_state_);
  a.m_csclip_ip(info);
  EXPECT_EQ(info, kvl_err_invalid_mat_state_);
  a.clip_d(b, info);
  EXPECT_EQ(info, kvl_err_invalid_mat_state_);
  a.clip_d_ip(info);
  EXPECT_EQ(info, kvl_err_invalid_mat_state_);
  // Newest first: the two diagonal clips were called last and so come first here.
  EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, "clip_diag"},
                                {kvl_err_invalid_mat_state_, "clip_diag"},
                                {kvl_err_invalid_mat_state_, "csclip"},
                                {kvl_err_invalid_mat_state_, "csclip"}}));
  EXPECT_EQ(b.a.get(), held);
  // b_csclip resets its object.
  typename F::coo o;
  // Given sizes and arrays first, so that the reset by the refused call can be seen: o must lose
  // both, unlike the container b above, which keeps its object.
  o.allocate_mnnz(3, 3, 4);
  a.b_csclip(o, info);
  EXPECT_EQ(info, kvl_err_invalid_mat_state_);
  EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, "csclip"}}));
  EXPECT_TRUE(o.is_null());
  EXPECT_FALSE(o.ia.allocated());
  EXPECT_EQ(o.get_nrows(), 0);
}

TYPED_TEST(SpmatClip, FailuresOfTheWorkingObjectAndTheClip) {
  using F = TestFixture;
  using V = typename F::V;
  using I = typename F::I;
  {
    SCOPED_TRACE("no working object: 4000, m_csclip's b freed, a unchanged in place");
    typename F::mat a, b;
    in_class(a, 5, 5, this->five, "CSR");
    in_class(b, 2, 2, {{1, 2, 1.0}}, "CSR");
    int32_t info = -1;
    // The fault is armed anew before each of the three calls, so that each one meets it by itself.
    kvl::alloc_fault::arm(0);
    a.m_csclip(b, info);
    EXPECT_EQ(info, kvl_err_alloc_dealloc_);
    // m_csclip has already given up the old content of b when it fails, so b ends empty rather
    // than with its former matrix.
    EXPECT_FALSE(b.a);
    kvl::alloc_fault::arm(0);
    a.m_csclip_ip(info);
    EXPECT_EQ(info, kvl_err_alloc_dealloc_);
    kvl::alloc_fault::arm(0);
    a.clip_d_ip(info);
    EXPECT_EQ(info, kvl_err_alloc_dealloc_);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(records(), (Records{{kvl_err_alloc_dealloc_, "clip_diag"},
                                  {kvl_err_alloc_dealloc_, "csclip"},
                                  {kvl_err_alloc_dealloc_, "csclip"}}));
    EXPECT_EQ(a.get_fmt(), "CSR  ");
    EXPECT_EQ(entries_in(a), this->five);
  }
  {
    SCOPED_TRACE("a failing storage clip: its code and records only");
    typename F::mat a, b;
    a.a = tfmt_of<V, I>(5, 5, this->five);
    in_class(b, 2, 2, {{1, 2, 1.0}}, "CSR");
    // 77 is not a code the clip would raise itself, so finding it in info shows that the code of
    // the storage operation is passed on unchanged.
    kvl_test::fmt_control().fail["csgetrow"] = 77;
    int32_t info = -1;
    a.m_csclip(b, info, {.imin = 1, .imax = 3});
    EXPECT_EQ(info, 77);
    EXPECT_FALSE(b.a);
    EXPECT_EQ(records(), (Records{{77, "tfmt_csgetrow"}}));
    // In place the source is also the destination: after a failure the same object has to be
    // there, with its entries.
    const auto* held = a.a.get();
    a.m_csclip_ip(info, {.imin = 1, .imax = 3});
    EXPECT_EQ(info, 77);
    EXPECT_EQ(records(), (Records{{77, "tfmt_csgetrow"}}));
    EXPECT_EQ(a.a.get(), held);
    kvl_test::fmt_control().fail.clear();
    EXPECT_EQ(entries_of(*a.a), this->five);
  }
  {
    SCOPED_TRACE("clip_d: a failing copy is 4000 \"clip_diag\", b unchanged");
    typename F::mat a, b;
    a.a = tfmt_of<V, I>(5, 5, this->five);
    in_class(b, 2, 2, {{1, 2, 1.0}}, "CSR");
    const auto* held = b.a.get();
    // In contrast to m_csclip, clip_d replaces the code of the failing step by its own 4000. The
    // 77 survives just as the older record, below the new one.
    kvl_test::fmt_control().fail["cp_to_coo"] = 77;
    int32_t info = -1;
    a.clip_d(b, info);
    EXPECT_EQ(info, kvl_err_alloc_dealloc_);
    EXPECT_EQ(records(), (Records{{kvl_err_alloc_dealloc_, "clip_diag"}, {77, "tfmt_cp_to_coo"}}));
    EXPECT_EQ(b.a.get(), held);
  }
}

TYPED_TEST(SpmatClip, AliasedFormsWorkInPlace) {
  using F = TestFixture;
  typename F::mat a;
  in_class(a, 5, 5, this->five, "CSR");
  int32_t info = -1;
  // As source and destination are one, releasing the destination early, as the failure tests show
  // for a separate b, would lose the matrix being clipped. The window keeps (2,2), (2,4), (3,3)
  // and (3,4).
  a.m_csclip(a, info, {.imin = 2, .imax = 3, .jmin = 2, .jmax = 4});
  EXPECT_EQ(info, 0);
  EXPECT_EQ(a.get_nrows(), 2);
  EXPECT_EQ(entries_in(a).size(), 4u);
  typename F::mat d;
  in_class(d, 5, 5, this->five, "CSR");
  d.clip_d(d, info);
  EXPECT_EQ(stored(this->as_coo(d)), this->off_diagonal());
  // b_csclip into the matrix's own COO object.
  typename F::mat c;
  in_class(c, 5, 5, this->five, "COO");
  // The destination is the very object that c reads from, so the result is checked through c.
  c.b_csclip(static_cast<typename F::coo&>(*c.a), info, {.imin = 2, .imax = 3, .jmin = 2, .jmax = 4});
  EXPECT_EQ(info, 0);
  EXPECT_EQ(c.get_nrows(), 2);
  EXPECT_EQ(entries_in(c).size(), 4u);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// ---- Transposes ----

template <class E>
E transposed(const E& e, bool conj_sign = false) {
  // Exchanges the indices of the entries and then orders them by row and column, the order in
  // which entries_in gives them.
  E out;
  for (const auto& t : e) out.push_back({t.j, t.i, conj_sign ? -t.v : t.v});
  std::sort(out.begin(), out.end(), [](auto& x, auto& y) { return x.i != y.i ? x.i < y.i : x.j < y.j; });
  return out;
}

TYPED_TEST(SpmatClip, TransposesInPlaceAndIntoAnother) {
  using F = TestFixture;
  using V = typename F::V;
  using I = typename F::I;
  using E = typename F::E;
  // No two entries share a position, and the shape is not square, so a transpose that forgets to
  // exchange the sizes is noticed.
  const E three{{1, 1, 1.0}, {1, 4, 2.0}, {2, 3, 3.0}, {3, 5, 4.0}};
  {
    SCOPED_TRACE("3x5 CSR in place: 5x3 CSR, rows sorted; twice: the original");
    typename F::mat a;
    in_class(a, 3, 5, three, "CSR");
    a.transp_1mat();
    EXPECT_EQ(a.get_fmt(), "CSR  ");
    EXPECT_EQ(a.get_nrows(), 5);
    EXPECT_EQ(a.get_ncols(), 3);
    EXPECT_EQ(entries_in(a), transposed(three));
    // The values here are real, so the conjugating form undoes the plain one exactly, in the
    // complex members too.
    a.transc_1mat();
    EXPECT_EQ(entries_in(a), three);
    EXPECT_EQ(a.get_nrows(), 3);
  }
  {
    SCOPED_TRACE("lower becomes upper");
    typename F::mat a;
    // The entry (2,1) moves to (1,2), so the header has to change from lower to upper together
    // with the arrays.
    in_class(a, 3, 3, {{1, 1, 1.0}, {2, 1, 2.0}}, "CSR");
    a.set_triangle(true);
    a.set_lower();
    a.transp_1mat();
    EXPECT_TRUE(a.is_upper());
  }
  {
    SCOPED_TRACE("conjugation; a CSR source into a container holding CSC gives CSR");
    // Complex values (1 + 1i) store as conj in transc_2mat.
    typename F::mat a, p, c;
    in_class(a, 3, 5, three, "CSR");
    // Gives (1,4), the second entry of row 1 and thus val[1], an imaginary part. Without one the
    // plain and the conjugate transpose could not be told apart.
    if constexpr (kvl::type_traits<V>::is_complex) {
      static_cast<kvl::csr_sparse_mat<V, I>&>(*a.a).val[1] = V(2.0, 1.0);
    }
    // The destinations hold another format beforehand, to show that the result takes the format of
    // the source and not theirs.
    in_class(p, 2, 2, {{1, 1, 1.0}}, "CSC");
    in_class(c, 2, 2, {{1, 1, 1.0}}, "CSC");
    a.transp_2mat(p);
    a.transc_2mat(c);
    EXPECT_EQ(p.get_fmt(), "CSR  ");
    EXPECT_EQ(c.get_fmt(), "CSR  ");
    EXPECT_EQ(p.get_nrows(), 5);
    kvl::coo_sparse_mat<V, I> pc, cc;
    // In row order the transpose holds (1,1), (3,2), (4,1), (5,3), so the marked entry is at index
    // 2.
    int32_t info = -1;
    p.a->cp_to_coo(pc, info);
    c.a->cp_to_coo(cc, info);
    // (1, 4) of a is (4, 1): position 3 of the transpose in row order.
    const V v = kvl_test::entries(pc)[2].v;
    const V w = kvl_test::entries(cc)[2].v;
    using csr = kvl::csr_sparse_mat<V, I>;
    EXPECT_EQ(v, static_cast<const csr&>(*a.a).val[1]);
    // For a double std::conj returns a complex number with zero imaginary part, which compares
    // equal to the unchanged value.
    EXPECT_EQ(w, std::conj(v));  // equal in d
    EXPECT_EQ(entries_in(a), three);
  }
  {
    SCOPED_TRACE("a COO transposed in place stays unsorted");
    typename F::mat a;
    in_class(a, 3, 5, three, "COO");
    a.transp_1mat();
    // The indices change places but the entries are not reordered: (1,4), (2,3) become (4,1),
    // (3,2), which is no longer row order, so the sorted flag must go.
    EXPECT_FALSE(a.is_sorted());
    EXPECT_EQ(entries_in(a), transposed(three));
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatClip, TransposeRefusalsBlocksAndAliasing) {
  using F = TestFixture;
  using E = typename F::E;
  const E three{{1, 1, 1.0}, {1, 4, 2.0}, {2, 3, 3.0}};
  {
    typename F::mat a, b;
    in_class(b, 2, 2, {{1, 1, 1.0}}, "CSR");
    const auto* held = b.a.get();
    a.transp_1mat();
    a.transc_1mat();
    a.transp_2mat(b);
    a.transc_2mat(b);
    EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, "transc"},
                                  {kvl_err_invalid_mat_state_, "transp"},
                                  {kvl_err_invalid_mat_state_, "transc"},
                                  {kvl_err_invalid_mat_state_, "transp"}}));
    EXPECT_EQ(b.a.get(), held);
  }
  {
    typename F::mat a, b;
    in_class(a, 3, 5, three, "CSR");
    in_class(b, 2, 2, {{1, 1, 1.0}}, "CSR");
    kvl::alloc_fault::arm(0);
    a.transp_2mat(b);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(records(), (Records{{kvl_err_alloc_dealloc_, "transp"}}));
    // An allocation failure empties b, whereas the refusals of a null source above leave it
    // untouched.
    EXPECT_FALSE(b.a);
  }
  {
    typename F::mat a;
    in_class(a, 3, 5, three, "CSR");
    // Source and destination are the same container, so the result must be complete before the old
    // object is given up.
    a.transp_2mat(a);
    EXPECT_EQ(entries_in(a), transposed(three));
    a.transc_2mat(a);
    EXPECT_EQ(entries_in(a), three);
  }
  if constexpr (std::is_same_v<typename F::I, int32_t>) {
    SCOPED_TRACE("a split container: the blocks untransposed");
    typename F::mat a;
    in_class(a, 3, 5, three, "CSR");
    int32_t info = -1;
    // Columns 1 to 3 go to one block and the rest to the other, where (1,4) keeps its column
    // number.
    a.split_nd(3, 5, info);
    a.transp_1mat();
    EXPECT_EQ(a.ad->get_nrows(), 3);
    // Had the block been transposed with the rest, (2,3) would read (3,2) here.
    EXPECT_EQ(entries_of(*a.ad), (E{{1, 1, 1.0}, {2, 3, 3.0}}));
    EXPECT_EQ(entries_of(*a.and_), (E{{1, 4, 2.0}}));
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace
