// The conversions of the sparse storage classes over the eight members: every receiver class
// (exact COO, a COO-derived class, TFMT, BARE) x cp/mv x to/from x (coo, fmt, the other width's
// coo and fmt) against every class of the other operand, compared with the source's own copy
// into COO; the call sequences of the shortcut and the general paths, moves that copy no
// entry, and the failures of the defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "tests/base/modules/serial/coo_copy_test_support.hpp"
#include "tests/base/modules/serial/coo_test_support.hpp"
#include "tests/support/kvl_test_colfmt.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/support/kvl_test_format_fixture.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace {

using coo_test::Members;
using kvl_test::fmt_control;
using Calls = std::vector<std::string>;

// Converts small matrices between storage classes and checks the result, the calls made and the
// error records. make builds an object from the triplets of sample, shot captures its content
// through its own copy into COO, and the tests compare shots taken before and after a conversion.
// The conversions are held as callables in tables and run through base class references.
// fmt_control is state shared with the test formats: it logs their calls, injects failures and
// switches overrides off, so it must be reset for each case, after building and shooting the
// objects where the log is compared.
enum class Kind { coo, dcoo, tfmt, bare, scol };
// Indexed by the enumerator's value, so the table must keep the order of Kind and gain a name for
// a new enumerator.
const char* kind_name(Kind k) {
  static const char* const names[] = {"COO", "DCOO", "TFMT", "BARE", "SCOL"};
  return names[static_cast<int>(k)];
}
// SCOL is left out of the full product; only the failed-move test uses it. coo_kinds may list only
// classes derived from coo_sparse_mat, because as_coo casts to that without a check.
constexpr Kind all_kinds[] = {Kind::coo, Kind::dcoo, Kind::tfmt, Kind::bare};
constexpr Kind coo_kinds[] = {Kind::coo, Kind::dcoo};

template <class V>
V value(int k) {
  // The imaginary part is never zero here and differs in size from the real part: value(3) is 3 -
  // 4i. A dropped or conjugated part would therefore change the comparison.
  if constexpr (kvl::type_traits<V>::is_complex)
    return V(static_cast<typename V::value_type>(k), static_cast<typename V::value_type>(-k - 1));
  else
    return V(k);
}

// The matrix: 4 x 5, row-sorted, assembled, distinct positions (an explicit zero among them).
template <class V>
coo_test::wide_list<V> sample(bool empty) {
  // Empty means no entries. The object still gets the 4 x 5 shape from make.
  if (empty) return {};
  return {{1, 1, value<V>(1)}, {1, 4, value<V>(2)}, {2, 2, V(0)},
          {3, 1, value<V>(3)}, {3, 5, value<V>(4)}, {4, 3, value<V>(5)}};
}

template <class V, class J>
void fill_coo(kvl::coo_sparse_mat<V, J>& c, const coo_test::wide_list<V>& t) {
  const auto n = static_cast<int64_t>(t.size());
  // At least one element is allocated, so the arrays of an empty matrix exist as well. Their
  // length therefore says nothing about the entry count, which is kept in nnz.
  c.ia.allocate(std::max<int64_t>(n, 1)), c.ja.allocate(std::max<int64_t>(n, 1)),
      c.val.allocate(std::max<int64_t>(n, 1));
  for (int64_t k = 0; k < n; ++k)
    c.ia[k] = static_cast<J>(std::get<0>(t[k])), c.ja[k] = static_cast<J>(std::get<1>(t[k])),
    c.val[k] = std::get<2>(t[k]);
  c.nnz = static_cast<J>(n);
  // The status is only declared, nothing is sorted here, so t must already be in row order.
  c.set_sort_status(kvl_row_major_);
}

// The header every filled object carries.
template <class J>
void set_header(kvl::header_core<J>& h, J m, J n) {
  // The flags are a mix of true and false, so a conversion that resets or forgets the header
  // differs from the source in the compared head. Setting sorted holds only because the sample is
  // listed in row order.
  h.m = m, h.n = n, h.state = kvl_spmat_asb_, h.duplicate = kvl_dupl_ovwrt_;
  h.triangle = h.upper = h.sorted = h.repeatable_updates = true;
  h.symmetric = h.unitd = false;
}

// An object of kind k, holding t (shape 4 x 5) when `filled`.
template <class V, class J>
std::unique_ptr<kvl::base_mat<V, J>> make(Kind k, bool filled, const coo_test::wide_list<V>& t = {}) {
  std::unique_ptr<kvl::base_mat<V, J>> p;
  switch (k) {
    case Kind::coo:
      p = std::make_unique<kvl::coo_sparse_mat<V, J>>();
      break;
    case Kind::dcoo:
      p = std::make_unique<kvl_test::dcoo<V, J>>();
      break;
    case Kind::tfmt:
      p = std::make_unique<kvl_test::tfmt<V, J>>();
      break;
    case Kind::bare:
      p = std::make_unique<kvl_test::bare<V, J>>();
      break;
    case Kind::scol:
      p = std::make_unique<kvl_test::col_fmt<V, J>>();
      break;
  }
  // An unfilled object stays as constructed, without the 4 x 5 header, so a target gets its shape
  // from the conversion alone.
  if (!filled) return p;
  // The casts below are unchecked and rely on k naming the class created above. DCOO shares the
  // last branch with COO because it derives from it.
  if (k == Kind::scol) {
    std::vector<kvl_test::triplet<V, J>> tr;
    for (const auto& [i, j, v] : t) tr.push_back({static_cast<J>(i), static_cast<J>(j), v});
    kvl_test::load(static_cast<kvl_test::col_fmt<V, J>&>(*p), J(4), J(5), tr);
  } else if (k == Kind::tfmt) {
    std::vector<kvl_test::triplet<V, J>> tr;
    for (const auto& [i, j, v] : t) tr.push_back({static_cast<J>(i), static_cast<J>(j), v});
    kvl_test::load(static_cast<kvl_test::tfmt<V, J>&>(*p), J(4), J(5), tr);
  } else if (k == Kind::bare) {
    // BARE keeps its entries in an inner COO, while the header set below goes to the outer object.
    fill_coo(static_cast<kvl_test::bare<V, J>&>(*p).inner, t);
  } else {
    fill_coo(static_cast<kvl::coo_sparse_mat<V, J>&>(*p), t);
  }
  // Comes after the loaders, so all kinds end up with the same header whatever loading put there.
  set_header(*p, J(4), J(5));
  return p;
}

// What the object holds, by its own copy into a fresh COO.
struct Shot {
  coo_test::Head head;
  // Indices and values are widened, so shots of 4-byte and 8-byte objects can be compared
  // directly.
  std::vector<std::tuple<int64_t, int64_t, std::complex<double>>> entries;
  // The entries are compared in sequence, so a conversion that keeps them but changes their order
  // fails as well.
  bool operator==(const Shot&) const = default;
};
template <class V, class J>
Shot shot(const kvl::base_mat<V, J>& x) {
  kvl::coo_sparse_mat<V, J> c;
  int32_t info = -1;
  // This is a conversion too: test formats log it and injected failures can hit it. Take shots
  // before resetting the log, and compare the log before the next shot.
  x.cp_to_coo(c, info);
  EXPECT_EQ(info, 0);
  Shot s{coo_test::head(c), {}};
  for (const auto& [i, j, v] : coo_test::wide_entries(c)) s.entries.emplace_back(i, j, std::complex<double>(v));
  return s;
}

template <class V, class I, class J>
struct Op {
  std::string name;
  // coo_only limits the other operand to COO and its derived class. With to set, the receiver a is
  // the source and b the target, otherwise the reverse. move means the source must end up empty.
  bool coo_only, to, move;
  std::function<void(kvl::base_mat<V, I>&, kvl::base_mat<V, J>&, int32_t&)> run;
};

template <class V, class J>
kvl::coo_sparse_mat<V, J>& as_coo(kvl::base_mat<V, J>& b) {
  // Nothing verifies the dynamic type, so this is valid only for objects made as COO or DCOO.
  return static_cast<kvl::coo_sparse_mat<V, J>&>(b);
}

// The 16 conversions of a receiver of width I: 8 with its own width, 8 with the other.
template <class V, class I>
std::vector<Op<V, I, I>> same_width_ops() {
  using A = kvl::base_mat<V, I>;
  return {
      {"cp_to_coo", true, true, false, [](A& a, A& b, int32_t& i) { a.cp_to_coo(as_coo(b), i); }},
      {"cp_from_coo", true, false, false, [](A& a, A& b, int32_t& i) { a.cp_from_coo(as_coo(b), i); }},
      {"mv_to_coo", true, true, true, [](A& a, A& b, int32_t& i) { a.mv_to_coo(as_coo(b), i); }},
      {"mv_from_coo", true, false, true, [](A& a, A& b, int32_t& i) { a.mv_from_coo(as_coo(b), i); }},
      {"cp_to_fmt", false, true, false, [](A& a, A& b, int32_t& i) { a.cp_to_fmt(b, i); }},
      {"cp_from_fmt", false, false, false, [](A& a, A& b, int32_t& i) { a.cp_from_fmt(b, i); }},
      {"mv_to_fmt", false, true, true, [](A& a, A& b, int32_t& i) { a.mv_to_fmt(b, i); }},
      {"mv_from_fmt", false, false, true, [](A& a, A& b, int32_t& i) { a.mv_from_fmt(b, i); }},
  };
}
template <class V, class I, class J = kvl::other_index_t<I>>
std::vector<Op<V, I, J>> other_width_ops() {
  using A = kvl::base_mat<V, I>;
  using B = kvl::base_mat<V, J>;
  // The l forms take an 8-byte operand and the i forms a 4-byte one. The unused branch has to be
  // discarded at compile time, because its calls would not match the type of b.
  if constexpr (std::is_same_v<I, int32_t>) {
    return {
        {"cp_to_lcoo", true, true, false, [](A& a, B& b, int32_t& i) { a.cp_to_lcoo(as_coo(b), i); }},
        {"cp_from_lcoo", true, false, false, [](A& a, B& b, int32_t& i) { a.cp_from_lcoo(as_coo(b), i); }},
        {"mv_to_lcoo", true, true, true, [](A& a, B& b, int32_t& i) { a.mv_to_lcoo(as_coo(b), i); }},
        {"mv_from_lcoo", true, false, true, [](A& a, B& b, int32_t& i) { a.mv_from_lcoo(as_coo(b), i); }},
        {"cp_to_lfmt", false, true, false, [](A& a, B& b, int32_t& i) { a.cp_to_lfmt(b, i); }},
        {"cp_from_lfmt", false, false, false, [](A& a, B& b, int32_t& i) { a.cp_from_lfmt(b, i); }},
        {"mv_to_lfmt", false, true, true, [](A& a, B& b, int32_t& i) { a.mv_to_lfmt(b, i); }},
        {"mv_from_lfmt", false, false, true, [](A& a, B& b, int32_t& i) { a.mv_from_lfmt(b, i); }},
    };
  } else {
    return {
        {"cp_to_icoo", true, true, false, [](A& a, B& b, int32_t& i) { a.cp_to_icoo(as_coo(b), i); }},
        {"cp_from_icoo", true, false, false, [](A& a, B& b, int32_t& i) { a.cp_from_icoo(as_coo(b), i); }},
        {"mv_to_icoo", true, true, true, [](A& a, B& b, int32_t& i) { a.mv_to_icoo(as_coo(b), i); }},
        {"mv_from_icoo", true, false, true, [](A& a, B& b, int32_t& i) { a.mv_from_icoo(as_coo(b), i); }},
        {"cp_to_ifmt", false, true, false, [](A& a, B& b, int32_t& i) { a.cp_to_ifmt(b, i); }},
        {"cp_from_ifmt", false, false, false, [](A& a, B& b, int32_t& i) { a.cp_from_ifmt(b, i); }},
        {"mv_to_ifmt", false, true, true, [](A& a, B& b, int32_t& i) { a.mv_to_ifmt(b, i); }},
        {"mv_from_ifmt", false, false, true, [](A& a, B& b, int32_t& i) { a.mv_from_ifmt(b, i); }},
    };
  }
}

template <class M>
struct Conversions : kvl_test::FormatTest {
  using V = typename M::value;
  using I = typename M::index;
  using P = kvl::other_index_t<I>;

  // Every op against every receiver and other class, on the sample and on an empty matrix.
  template <class J>
  static void run_all(const std::vector<Op<V, I, J>>& ops) {
    // Each list has four COO-only and four fmt operations. With 4 receivers, 2 or 4 other classes,
    // and a full and an empty matrix, that is 64 + 128 = 192 runs per list.
    for (const auto& op : ops) {
      for (const Kind ka : all_kinds) {
        for (const Kind kb : op.coo_only ? std::vector<Kind>(std::begin(coo_kinds), std::end(coo_kinds))
                                         : std::vector<Kind>(std::begin(all_kinds), std::end(all_kinds))) {
          for (const bool empty : {false, true}) {
            SCOPED_TRACE(std::string(kind_name(ka)) + "." + op.name + "(" + kind_name(kb) + ")" +
                         (empty ? ", empty matrix" : ""));
            const auto t = sample<V>(empty);
            // Exactly one of the two objects is filled: a when it is the source, otherwise b.
            auto a = make<V, I>(ka, op.to, t);
            auto b = make<V, J>(kb, !op.to, t);
            // Taken before the run, since a move leaves nothing in the source to compare with.
            const Shot want = op.to ? shot(*a) : shot(*b);
            int32_t info = -1;
            op.run(*a, *b, info);
            // A failed ASSERT returns from run_all only, skipping the rest of this list. The
            // caller still goes on with the other width.
            ASSERT_EQ(info, 0);
            EXPECT_EQ(kvl_get_numerr(), 0);
            EXPECT_EQ(op.to ? shot(*b) : shot(*a), want) << "the target";
            const kvl::header_core<I>& sa = *a;
            const kvl::header_core<J>& sb = *b;
            if (!op.move) {
              EXPECT_EQ(op.to ? shot(*a) : shot(*b), want) << "the source, unchanged";
            } else if (op.to) {
              // A moved-from source must be null with a 0 x 0 shape, and must still allow a copy
              // into COO that yields no entries.
              EXPECT_TRUE(sa.is_null() && sa.m == 0 && sa.n == 0) << "the source, freed";
              EXPECT_TRUE(shot(*a).entries.empty());
            } else {
              EXPECT_TRUE(sb.is_null() && sb.m == 0 && sb.n == 0) << "the source, freed";
              EXPECT_TRUE(shot(*b).entries.empty());
            }
            // Keeps records of a failed combination from upsetting the kvl_get_numerr check of the
            // next one.
            kvl_clean_errstack();
          }
        }
      }
    }
  }
};
TYPED_TEST_SUITE(Conversions, Members);

TYPED_TEST(Conversions, EveryPathGivesTheSourcesOwnCopy) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  TestFixture::run_all(same_width_ops<V, I>());
  TestFixture::run_all(other_width_ops<V, I>());
}

// The calls the other objects see: one for the exact COO class, the general sequence for
// every other class (a COO-derived one included).
TYPED_TEST(Conversions, ShortcutOnlyForTheExactCooClass) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using P = typename TestFixture::P;
  using A = kvl::base_mat<V, I>;
  using B = kvl::base_mat<V, P>;
  const auto t = sample<V>(false);
  struct Same {
    Kind ka, kb;
    bool to;  // a is the source
    std::function<void(A&, A&, int32_t&)> run;
    Calls want;
  };
  // The exact COO class logs nothing, so only the test formats' steps appear. A COO target is
  // reached by one cp_to_coo, while other targets go through a temporary COO and then take it
  // over. BARE logs only cp_to_coo, cp_from_coo and free, so its moves show up as a copy followed
  // by a free.
  const std::vector<Same> same = {
      {Kind::tfmt,
       Kind::coo,
       true,
       [](A& a, A& b, int32_t& i) { a.cp_to_fmt(b, i); },
       {"TFMT.cp_to_fmt", "TFMT.cp_to_coo"}},
      {Kind::tfmt,
       Kind::dcoo,
       true,
       [](A& a, A& b, int32_t& i) { a.cp_to_fmt(b, i); },
       {"TFMT.cp_to_fmt", "TFMT.cp_to_coo", "DCOO.mv_from_coo"}},
      {Kind::tfmt,
       Kind::bare,
       true,
       [](A& a, A& b, int32_t& i) { a.cp_to_fmt(b, i); },
       {"TFMT.cp_to_fmt", "TFMT.cp_to_coo", "BARE.cp_from_coo"}},
      {Kind::bare, Kind::coo, true, [](A& a, A& b, int32_t& i) { a.mv_to_fmt(b, i); }, {"BARE.cp_to_coo", "BARE.free"}},
      {Kind::bare,
       Kind::tfmt,
       true,
       [](A& a, A& b, int32_t& i) { a.mv_to_fmt(b, i); },
       {"BARE.cp_to_coo", "BARE.free", "TFMT.mv_from_coo"}},
      {Kind::tfmt,
       Kind::dcoo,
       false,
       [](A& a, A& b, int32_t& i) { a.cp_from_fmt(b, i); },
       {"TFMT.cp_from_fmt", "DCOO.cp_to_coo", "TFMT.mv_from_coo"}},
      {Kind::bare, Kind::coo, false, [](A& a, A& b, int32_t& i) { a.mv_from_fmt(b, i); }, {"BARE.cp_from_coo"}},
      {Kind::bare,
       Kind::dcoo,
       false,
       [](A& a, A& b, int32_t& i) { a.mv_from_fmt(b, i); },
       {"DCOO.mv_to_coo", "BARE.cp_from_coo"}},
      {Kind::bare,
       Kind::coo,
       true,
       [](A& a, A& b, int32_t& i) { a.mv_to_coo(as_coo(b), i); },
       {"BARE.cp_to_coo", "BARE.free"}},
  };
  for (const auto& c : same) {
    SCOPED_TRACE(std::string(kind_name(c.ka)) + " with " + kind_name(c.kb) + ": " + testing::PrintToString(c.want));
    auto a = make<V, I>(c.ka, c.to, t);
    auto b = make<V, I>(c.kb, !c.to, t);
    const Shot want = c.to ? shot(*a) : shot(*b);
    // Building the objects and taking the shot may log calls, so the log is cleared only now, and
    // it is compared before the next shot adds to it.
    fmt_control().reset();
    int32_t info = -1;
    c.run(*a, *b, info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(fmt_control().calls, c.want);
    EXPECT_EQ(c.to ? shot(*b) : shot(*a), want);
  }
  // The other width: the exact COO class of that width, or b's copy, the width change and a's
  // mv_from_coo (cp_from_lfmt / cp_from_ifmt from an 8-byte / 4-byte TFMT).
  struct Other {
    Kind ka, kb;
    bool filled_a;
    std::function<void(A&, B&, int32_t&)> run;
    Calls want;
  };
  // The partner width's forms: l (8-byte) for a 4-byte a, i (4-byte) for an 8-byte one.
  constexpr bool narrow = std::is_same_v<I, int32_t>;
  // Completes the expected names: for a 4-byte a, "DCOO.cp_to_" + w + "fmt" gives DCOO.cp_to_lfmt.
  const std::string w = narrow ? "l" : "i";
  const auto cp_to_fmt = [](A& a, B& b, int32_t& i) {
    if constexpr (narrow) a.cp_to_lfmt(b, i); else a.cp_to_ifmt(b, i);
  };
  const auto cp_from_fmt = [](A& a, B& b, int32_t& i) {
    if constexpr (narrow) a.cp_from_lfmt(b, i); else a.cp_from_ifmt(b, i);
  };
  const auto mv_from_fmt = [](A& a, B& b, int32_t& i) {
    if constexpr (narrow) a.mv_from_lfmt(b, i); else a.mv_from_ifmt(b, i);
  };
  const auto mv_to_coo = [](A& a, B& b, int32_t& i) {
    if constexpr (narrow) a.mv_to_lcoo(as_coo(b), i); else a.mv_to_icoo(as_coo(b), i);
  };
  // The width change between two exact COO temporaries leaves no trace in the log. In the TFMT
  // from TFMT case the first call is made on b and the second on a, although both carry the same
  // class name.
  const std::vector<Other> other = {
      {Kind::dcoo, Kind::coo, true, cp_to_fmt, {"DCOO.cp_to_" + w + "fmt", "DCOO.cp_to_" + w + "coo"}},
      {Kind::dcoo, Kind::dcoo, true, cp_to_fmt, {"DCOO.cp_to_" + w + "fmt", "DCOO.cp_to_coo", "DCOO.mv_from_coo"}},
      {Kind::tfmt, Kind::tfmt, false, cp_from_fmt, {"TFMT.cp_to_coo", "TFMT.mv_from_coo"}},
      {Kind::tfmt, Kind::coo, false, mv_from_fmt, {"TFMT.mv_from_coo"}},
      {Kind::bare, Kind::coo, true, mv_to_coo, {"BARE.cp_to_coo", "BARE.free"}},
  };
  for (const auto& c : other) {
    SCOPED_TRACE(std::string(kind_name(c.ka)) + " with " + kind_name(c.kb) + ": " + testing::PrintToString(c.want));
    auto a = make<V, I>(c.ka, c.filled_a, t);
    auto b = make<V, P>(c.kb, !c.filled_a, t);
    const Shot want = c.filled_a ? shot(*a) : shot(*b);
    fmt_control().reset();
    int32_t info = -1;
    c.run(*a, *b, info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(fmt_control().calls, c.want);
    EXPECT_EQ(c.filled_a ? shot(*b) : shot(*a), want);
  }
}

// The fmt moves through COO copy no entry: the value array reaches the target.
TYPED_TEST(Conversions, FmtMovesHandTheValuesOver) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using A = kvl::base_mat<V, I>;
  // Objects that are not TFMT are cast to COO unchecked, so the cases below must not include BARE
  // or SCOL.
  const auto values_of = [](A& x) -> const V* {
    if (auto* f = dynamic_cast<kvl_test::tfmt<V, I>*>(&x)) return f->val.data();
    return as_coo(x).val.data();
  };
  const auto t = sample<V>(false);
  struct Case {
    Kind ka, kb;
    bool to;
  };
  const std::vector<Case> cases = {{Kind::tfmt, Kind::tfmt, true}, {Kind::tfmt, Kind::tfmt, false},
                                   {Kind::tfmt, Kind::coo, true},  {Kind::tfmt, Kind::dcoo, false},
                                   {Kind::dcoo, Kind::tfmt, true}, {Kind::coo, Kind::tfmt, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kind_name(c.ka)) + (c.to ? ".mv_to_fmt(" : ".mv_from_fmt(") + kind_name(c.kb) + ")");
    fmt_control().reset();
    // Set after the reset and before the move, so that TFMT uses the base class's route through
    // COO.
    fmt_control().defaulted = {"mv_to_fmt", "mv_from_fmt"};  // TFMT's own would move directly
    auto a = make<V, I>(c.ka, c.to, t);
    auto b = make<V, I>(c.kb, !c.to, t);
    // The address must be read before the move, as the source gives its array away. Finding the
    // same address in the target shows that the values were not copied to a new array.
    const V* v = values_of(c.to ? *a : *b);
    int32_t info = -1;
    c.to ? a->mv_to_fmt(*b, info) : a->mv_from_fmt(*b, info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(values_of(c.to ? *b : *a), v);
  }
}

// x holds the 4 x 5 matrix t (its entries in any order).
template <class V, class J>
void expect_holds(const kvl::base_mat<V, J>& x, const coo_test::wide_list<V>& t) {
  EXPECT_EQ(x.get_nrows(), 4);
  EXPECT_EQ(x.get_ncols(), 5);
  // Restored entries may come back in another order, for instance by columns from SCOL, so they
  // are sorted before comparing.
  auto got = shot(x).entries;
  decltype(got) want;
  for (const auto& [i, j, v] : t) want.emplace_back(i, j, std::complex<double>(v));
  // std::complex has no ordering, so only row and column are compared. Positions are distinct,
  // which makes the sorted order unique.
  const auto by_position = [](const auto& p, const auto& q) {
    return std::tie(std::get<0>(p), std::get<1>(p)) < std::tie(std::get<0>(q), std::get<1>(q));
  };
  std::sort(got.begin(), got.end(), by_position);
  // Only got was sorted, so t has to be listed in row order.
  EXPECT_EQ(got, want);
}

// A default move whose step after the source's own fails (the target's or the receiver's
// mv_from_coo, the width change) gives the entries back to the source, the failure's code
// kept. Sources whose own move hands arrays over (TFMT) and the base class's copy-and-free
// (SCOL, stored by columns); both widths.
TYPED_TEST(Conversions, AFailedMoveGivesTheEntriesBackToItsSource) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using P = typename TestFixture::P;
  const auto t = sample<V>(false);
  // The source of kind s holds t; the other object, of kind o, is its target (or receiver).
  struct Case {
    std::string what;
    Kind s, o;
    // Maps "CLASS.method" to the status that call is to fail with.
    std::map<std::string, int32_t> fail;
    int64_t fault;  // >= 0: that many allocations succeed, the next fails
    int32_t info;
    int form;  // 0 mv_to_fmt, 1 mv_from_fmt, 2 to the other width, 3 from the other width
  };
  // The expected status depends on the layer that reports last. TFMT's own mv_from_coo fails with
  // 66, and the same-width moves pass that on. BARE has its cp_from_coo fail with 77 beneath the
  // default mv_from_coo, which turns it into 4010. The forms for the other width report 4010 in
  // either case. With fault 3, the source-width temporary gets its three arrays and the fourth
  // allocation, in the width change, fails.
  const std::vector<Case> cases = {
      {"mv_to_fmt, target's mv_from_coo", Kind::tfmt, Kind::bare, {{"BARE.cp_from_coo", 77}}, -1, 4010, 0},
      {"mv_to_fmt, target's mv_from_coo", Kind::scol, Kind::tfmt, {{"TFMT.mv_from_coo", 66}}, -1, 66, 0},
      {"mv_from_fmt, receiver's mv_from_coo", Kind::tfmt, Kind::bare, {{"BARE.cp_from_coo", 77}}, -1, 4010, 1},
      {"mv_from_fmt, receiver's mv_from_coo", Kind::scol, Kind::tfmt, {{"TFMT.mv_from_coo", 66}}, -1, 66, 1},
      {"to the other width, target's mv_from_coo", Kind::tfmt, Kind::bare, {{"BARE.cp_from_coo", 77}}, -1, 4010, 2},
      {"to the other width, target's mv_from_coo", Kind::scol, Kind::tfmt, {{"TFMT.mv_from_coo", 66}}, -1, 4010, 2},
      {"to the other width, the width change", Kind::scol, Kind::tfmt, {}, 3, 4010, 2},
      {"from the other width, receiver's mv_from_coo", Kind::tfmt, Kind::bare, {{"BARE.cp_from_coo", 77}}, -1,
       4010, 3},
      {"from the other width, receiver's mv_from_coo", Kind::scol, Kind::tfmt, {{"TFMT.mv_from_coo", 66}}, -1,
       4010, 3},
      {"from the other width, the width change", Kind::scol, Kind::tfmt, {}, 3, 4010, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ", source " + kind_name(c.s));
    fmt_control().reset();
    fmt_control().fail = c.fail;
    int32_t info = -1;
    // The move on a source holding t and an empty other object; then the source holds t.
    const auto attempt = [&](auto src, auto other, auto move) {
      // Both objects were built as arguments before this point, so their own allocations do not
      // use up the armed count.
      if (c.fault >= 0) kvl::alloc_fault::arm(c.fault);
      move(*src, *other);
      // Both kinds of injected failure are switched off before the check, because expect_holds
      // makes a copy of its own that allocates and calls the source's conversion.
      kvl::alloc_fault::disarm();
      fmt_control().fail.clear();
      expect_holds(*src, t);
    };
    constexpr bool narrow = std::is_same_v<I, int32_t>;
    if (c.form == 0) {
      attempt(make<V, I>(c.s, true, t), make<V, I>(c.o, false), [&](auto& s, auto& o) { s.mv_to_fmt(o, info); });
    } else if (c.form == 1) {
      attempt(make<V, I>(c.s, true, t), make<V, I>(c.o, false), [&](auto& s, auto& o) { o.mv_from_fmt(s, info); });
    } else if (c.form == 2) {
      attempt(make<V, I>(c.s, true, t), make<V, P>(c.o, false), [&](auto& s, auto& o) {
        if constexpr (narrow)
          s.mv_to_lfmt(o, info);
        else
          s.mv_to_ifmt(o, info);
      });
    } else {
      // Here the source has the other width and the receiver has width I, so in all four forms the
      // method under test belongs to an object of width I.
      attempt(make<V, P>(c.s, true, t), make<V, I>(c.o, false), [&](auto& s, auto& o) {
        if constexpr (narrow)
          o.mv_from_lfmt(s, info);
        else
          o.mv_from_ifmt(s, info);
      });
    }
    EXPECT_EQ(info, c.info);
    // Requires at least one record and also empties the stack for the next case.
    EXPECT_FALSE(kvl_test::pop_error_records().empty());
  }
}

// Failures at action 0: the status and the records, newest first, as (code, routine, text);
// "?" matches any routine or text.
using Rec3 = std::vector<std::tuple<int32_t, std::string, std::string>>;

TYPED_TEST(Conversions, FailuresReportTheirRoutinesAboveTheStepsRecords) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  using P = typename TestFixture::P;
  using A = kvl::base_mat<V, I>;
  const auto t = sample<V>(false);
  // The routine name depends on the value type, so it is read from the 8-byte class instead of
  // being spelled out.
  const std::string wide_realloc(kvl::coo_sparse_mat<V, int64_t>::names::reallocate_nz);
  // A malformed 8-byte TFMT: 2 x 5 with a column index of 3e9.
  const auto far_column = [](kvl_test::tfmt<V, int64_t>& x) {
    // 3000000000 exceeds the 4-byte limit of 2147483647. The first entry fits, so the refusal
    // comes from the second entry and not from the shape.
    kvl_test::load(x, int64_t(2), int64_t(5), {{1, 1, V(1)}, {2, 3000000000, V(2)}});
  };
  struct Case {
    const char* what;
    std::function<int32_t()> run;  // the status; checks of its own inside
    int32_t info;
    Rec3 want;
  };
  std::vector<Case> cases = {
      {"cp_to_fmt without overrides",
       [&] {
         // The base class itself has no conversion to COO, so the default stops at its first step.
         // The 700 record carries the text of the class concerned: NULL here, TFMT in the next
         // case.
         A a;
         auto b = make<V, I>(Kind::tfmt, false);
         int32_t info = -1;
         a.cp_to_fmt(*b, info);
         return info;
       },
       4010,
       {{4010, "to_fmt", "to/from coo"}, {700, "to_coo", "NULL"}}},
      {"mv_to_coo without cp_to_coo: a not freed",
       [&] {
         // With both overrides off, the default move starts with a copy that cannot succeed and
         // must stop before freeing a.
         fmt_control().defaulted = {"cp_to_coo", "mv_to_coo"};
         auto a = make<V, I>(Kind::tfmt, true, t);
         kvl::coo_sparse_mat<V, I> b;
         int32_t info = -1;
         a->mv_to_coo(b, info);
         EXPECT_EQ(fmt_control().count("TFMT.free"), 0);
         // The entries are read directly, since a shot would need the cp_to_coo that was just
         // switched off.
         EXPECT_EQ((static_cast<kvl_test::tfmt<V, I>&>(*a).entries().size()), t.size());
         return info;
       },
       4010,
       {{4010, "to_coo", "to coo"}, {700, "to_coo", "TFMT"}}},
      {"mv_to_fmt whose target fails: its code, no record of its own, a given its entries back",
       [&] {
         // TFMT has a mv_to_fmt of its own, so it is switched off to reach the default. The 4010
         // record comes from the target's from_coo step, and the move adds none above it.
         fmt_control().defaulted = {"mv_to_fmt"};
         fmt_control().fail = {{"BARE.cp_from_coo", 77}};
         auto a = make<V, I>(Kind::tfmt, true, t);
         auto b = make<V, I>(Kind::bare, false);
         int32_t info = -1;
         a->mv_to_fmt(*b, info);
         expect_holds(*a, t);
         return info;
       },
       4010,
       {{4010, "from_coo", "from coo"}, {77, "bare_cp_from_coo", ""}}},
      {"mv_from_fmt whose first step fails: its code",
       [&] {
         // The source's own mv_to_coo fails before the receiver is involved, so 55 comes back
         // unchanged with a single record.
         fmt_control().fail = {{"TFMT.mv_to_coo", 55}};
         auto a = make<V, I>(Kind::bare, false);
         auto b = make<V, I>(Kind::tfmt, true, t);
         int32_t info = -1;
         a->mv_from_fmt(*b, info);
         return info;
       },
       55,
       {{55, "tfmt_mv_to_coo", ""}}},
  };
  if constexpr (std::is_same_v<I, int32_t>) {
    const std::vector<Case> narrow = {
        {"cp_to_lfmt whose width change fails",
         [&] {
           auto a = make<V, I>(Kind::tfmt, true, t);
           auto b = make<V, P>(Kind::tfmt, false);
           // Armed only after both objects exist, so that the count starts with the allocations of
           // the conversion itself.
           kvl::alloc_fault::arm(3);  // the temporary of a's width gets its three arrays
           int32_t info = -1;
           a->cp_to_lfmt(*b, info);
           kvl::alloc_fault::disarm();
           EXPECT_TRUE(b->is_null());
           return info;
         },
         4010,
         {{4010, "to_lfmt", "to/from coo"}, {4010, "to_lcoo", "to coo"}, {4000, wide_realloc, ""}, {4025, "?", "?"}}},
        {"cp_from_lcoo of 2^31 rows: under from_coo, a untouched",
         [&] {
           auto a = make<V, I>(Kind::tfmt, false);
           kvl::coo_sparse_mat<V, P> b;
           fill_coo(b, t);
           // 2^31 rows is one more than a 4-byte index can hold. The entries themselves all fit,
           // so the shape alone causes the refusal.
           set_header<P>(b, P{1} << 31, P(5));
           int32_t info = -1;
           a->cp_from_lcoo(b, info);
           EXPECT_TRUE(a->is_null());
           return info;
         },
         4010,
         {{4010, "from_coo", "to/from coo"}, {301, "from_coo", ""}}},
        {"cp_from_lfmt of an index 3e9: refused in the narrowing, a untouched",
         [&] {
           auto a = make<V, I>(Kind::tfmt, false);
           kvl_test::tfmt<V, P> b;
           far_column(b);
           int32_t info = -1;
           a->cp_from_lfmt(b, info);
           EXPECT_TRUE(a->is_null());
           // The refused copy must leave the source's two entries in place as well.
           EXPECT_EQ(b.entries().size(), 2u);
           return info;
         },
         4010,
         {{4010, "from_lfmt", "to/from coo"}, {4010, "to_icoo", "to coo"}, {301, "to_icoo", ""}}},
        {"mv_to_lfmt whose target fails: the source given its entries back",
         [&] {
           // BARE moves by copying and then freeing, so when the target fails afterwards its
           // entries have to be put back from the temporary.
           fmt_control().fail = {{"TFMT.mv_from_coo", 66}};
           auto a = make<V, I>(Kind::bare, true, t);
           auto b = make<V, P>(Kind::tfmt, false);
           int32_t info = -1;
           a->mv_to_lfmt(*b, info);
           expect_holds(*a, t);
           return info;
         },
         4010,
         {{4010, "to_lfmt", "to/from coo"}, {66, "tfmt_mv_from_coo", ""}}},
    };
    // These callables capture by reference and run after this block has ended. They may refer to
    // objects of the whole test, such as t and far_column, but not to locals of this branch.
    cases.insert(cases.end(), narrow.begin(), narrow.end());
  } else {
    const std::vector<Case> narrow = {
        {"cp_to_icoo of an index 3e9: under to_coo, b freed",
         [&] {
           kvl_test::tfmt<V, I> a;
           far_column(a);
           kvl::coo_sparse_mat<V, P> b;
           int32_t info = -1;
           a.cp_to_icoo(b, info);
           EXPECT_TRUE(b.is_null());
           // None of b's three arrays may remain after the refusal, not even one that was
           // converted up to the entry that fits.
           EXPECT_EQ(coo_test::lengths(b), (std::vector<int64_t>{-1, -1, -1}));
           return info;
         },
         4010,
         {{4010, "to_coo", "to/from coo"}, {4010, "to_icoo", "to coo"}, {301, "to_icoo", ""}}},
        {"cp_to_ifmt of 2^31 columns",
         [&] {
           auto a = make<V, I>(Kind::bare, true, t);
           // Only the header is widened after filling. The entries still fit, so the column count
           // alone must be refused.
           a->n = I{1} << 31;
           auto b = make<V, P>(Kind::tfmt, false);
           int32_t info = -1;
           a->cp_to_ifmt(*b, info);
           EXPECT_TRUE(b->is_null());
           return info;
         },
         4010,
         {{4010, "to_ifmt", "to/from coo"}, {4010, "to_icoo", "to coo"}, {301, "to_icoo", ""}}},
        {"mv_from_icoo whose copy fails: b not freed",
         [&] {
           // The default move is a copy followed by freeing b. The copy fails with 66, so b must
           // keep its entry count and state, and the move's 4010 record lies above the copy's.
           fmt_control().fail = {{"TFMT.mv_from_coo", 66}};
           auto a = make<V, I>(Kind::tfmt, false);
           kvl::coo_sparse_mat<V, P> b;
           fill_coo(b, t);
           set_header<P>(b, P(4), P(5));
           int32_t info = -1;
           a->mv_from_icoo(b, info);
           EXPECT_EQ(b.nnz, static_cast<P>(t.size()));
           EXPECT_FALSE(b.is_null());
           return info;
         },
         4010,
         {{4010, "from_icoo", "from coo"}, {4010, "from_icoo", "to/from coo"}, {66, "tfmt_mv_from_coo", ""}}},
    };
    cases.insert(cases.end(), narrow.begin(), narrow.end());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The callables set their own failures and switched-off overrides, so the previous case's
    // settings have to go first.
    fmt_control().reset();
    EXPECT_EQ(c.run(), c.info);
    Rec3 got;
    // Reading the records also removes them, which leaves the stack empty for the next case.
    for (const auto& r : kvl_test::pop_error_records()) got.emplace_back(r.code, r.name, r.text);
    // Stops on a differing count, since the loop below indexes c.want by the positions of got.
    ASSERT_EQ(got.size(), c.want.size()) << testing::PrintToString(got);
    for (std::size_t k = 0; k < got.size(); ++k) {
      const auto& [code, name, text] = c.want[k];
      EXPECT_EQ(std::get<0>(got[k]), code) << k;
      // A "?" skips only this field; the code of the record has already been compared.
      if (name != "?") {
        EXPECT_EQ(std::get<1>(got[k]), name) << k;
      }
      if (text != "?") {
        EXPECT_EQ(std::get<2>(got[k]), text) << k;
      }
    }
  }
}

}  // namespace
