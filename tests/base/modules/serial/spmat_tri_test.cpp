// Triangles of the sparse matrix containers over the eight members, from COO and TFMT sources
// (CSR sources once CSR has its own row access): the parts of the Parts' examples in the
// source's class, the outputs emptied first, the refusal without a matrix, outputs that are
// the source, and a COO object that cannot be had.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "tests/base/modules/serial/spmat_ops_test_support.hpp"

namespace {

using namespace spmat_test;

// Takes lower and upper triangles of one 5x5 matrix and compares them with the entries picked by
// their offset j - i. tri_cases runs the successful calls for a given source kind, while the later
// tests cover refusals, failing steps and outputs that alias the source. The outputs are reused
// from call to call, so every result must fully replace what was there before. Injected failures
// sit in shared controls and are switched off before the results are checked.
template <class M>
struct SpmatTri : SpmatTest {};
TYPED_TEST_SUITE(SpmatTri, Members);

// Of the twelve entries five lie on the diagonal, four below it and three above it: (1,2), (1,5)
// and (3,4).
template <class I>
Entries<I> five() {
  return {{1, 1, 1}, {1, 2, 2}, {1, 5, 3}, {2, 1, 4},  {2, 2, 5},  {3, 1, 6},
          {3, 3, 7}, {3, 4, 8}, {4, 2, 9}, {4, 4, 10}, {5, 3, 11}, {5, 5, 12}};
}

// The entries of e whose offset j - i passes `keep`, rows shifted by `shift`.
template <class I, class Keep>
Entries<I> part(const Entries<I>& e, Keep keep, I first_row = 1, I shift = 0) {
  // The offset is taken from the original indices, before the shift. There is no last-row
  // argument: the row ranges tested all end at row 5, the matrix's last.
  Entries<I> out;
  for (const auto& t : e)
    if (t.i >= first_row && keep(int64_t{t.j} - t.i)) out.push_back({static_cast<I>(t.i - shift), t.j, t.v});
  return out;
}

template <class M>
void tri_cases(kind k) {
  using I = typename M::index;
  using mat = typename M::mat;
  mat a, l, u;
  hold<M>(a, k, 5, 5, five<I>());
  const std::type_info& cls = class_of(a.a);
  int32_t info = -1;
  // Besides the entries this pins the class, which must be the source's, and the assembled state.
  // An ASSERT in here leaves only the lambda, so the caller carries on.
  const auto check = [&](const mat& c, I nr, const Entries<I>& want) {
    ASSERT_TRUE(c.a);
    EXPECT_EQ(class_of(c.a), cls);
    EXPECT_TRUE(c.is_asb());
    EXPECT_EQ(c.get_nrows(), nr);
    EXPECT_EQ(c.get_ncols(), I(5));
    EXPECT_EQ(entries_of(*c.a), want);
    if (k == kind::coo) {
      EXPECT_TRUE(c.is_by_rows());
    }
  };
  {
    SCOPED_TRACE("tril, no options");
    a.tril(l, info);
    EXPECT_EQ(info, 0);
    check(l, 5, part<I>(five<I>(), [](int64_t d) { return d <= 0; }));
  }
  {
    SCOPED_TRACE("tril with u: each entry in one part");
    // The second output receives the complement, offsets from diag + 1 up: nine entries go to l
    // and three to u.
    a.tril(l, info, {}, &u);
    EXPECT_EQ(info, 0);
    check(l, 5, part<I>(five<I>(), [](int64_t d) { return d <= 0; }));
    check(u, 5, part<I>(five<I>(), [](int64_t d) { return d > 0; }));
  }
  {
    SCOPED_TRACE("triu, diag 1, with l");
    a.triu(u, info, {.diag = 1});
    EXPECT_EQ(info, 0);
    check(u, 5, part<I>(five<I>(), [](int64_t d) { return d >= 1; }));
    // For triu the complement lies below the chosen diagonal: with diag 1, l gets offsets up to 0,
    // which includes the main diagonal.
    a.triu(u, info, {.diag = 1}, &l);
    EXPECT_EQ(info, 0);
    check(u, 5, part<I>(five<I>(), [](int64_t d) { return d >= 1; }));
    check(l, 5, part<I>(five<I>(), [](int64_t d) { return d <= 0; }));
  }
  {
    SCOPED_TRACE("tril, diag -1");
    a.tril(l, info, {.diag = -1});
    EXPECT_EQ(info, 0);
    check(l, 5, part<I>(five<I>(), [](int64_t d) { return d <= -1; }));
  }
  {
    SCOPED_TRACE("rows 3..5, rows shifted by default, then not");
    const auto low = [](int64_t d) { return d <= 0; };
    // Row 3 becomes row 1, so (3,1) moves to (1,1) and (5,5) to (3,5), and both outputs have three
    // rows. The column indices and the five columns stay as they are.
    a.tril(l, info, {.imin = 3, .imax = 5}, &u);
    EXPECT_EQ(info, 0);
    check(l, 3, part<I>(five<I>(), low, 3, 2));
    check(u, 3, part<I>(five<I>(), [](int64_t d) { return d > 0; }, 3, 2));
    // Without the shift the result keeps all five rows, with rows 1 and 2 empty.
    a.tril(l, info, {.imin = 3, .imax = 5, .rscale = false});
    EXPECT_EQ(info, 0);
    check(l, 5, part<I>(five<I>(), low, 3, 0));
  }
  // None of the calls above may have altered the source.
  EXPECT_EQ(entries_of(*a.a), five<I>());
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatTri, PartsFromCooAndTfmtInTheSourcesClass) {
  for (kind k : coo_and_tfmt) {
    SCOPED_TRACE(name_of(k));
    tri_cases<TypeParam>(k);
  }
}

TYPED_TEST(SpmatTri, PartsFromCsrInCsr) {
  // The skip is a run-time return; tri_cases is still compiled for every member.
  SPMAT_NEEDS_CSR_OWN(TypeParam, csgetrow);
  tri_cases<TypeParam>(kind::csr);
}

TYPED_TEST(SpmatTri, RefusalsAndFailures) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  using mat = typename M::mat;
  // A single entry that differs from anything in the source's parts, so an untouched output can be
  // told from a new one.
  const Entries<I> old{{1, 1, 5.0}};
  // l holds a TFMT matrix and u a COO one before each call.
  const auto outputs = [&](mat& l, mat& u) {
    l.free();
    l.a = tfmt_of<V, I>(2, 2, old);
    hold<M>(u, kind::coo, 2, 2, old);
  };
  for (bool lower : {true, false}) {
    // Also the routine name expected in the error records.
    const std::string name = lower ? "tril" : "triu";
    const auto run = [&](const mat& a, mat& main, mat* other, int32_t& info) {
      if (lower)
        a.tril(main, info, {}, other);
      else
        a.triu(main, info, {}, other);
    };
    {
      SCOPED_TRACE(name + ": a source without a matrix");
      mat a, l, u;
      outputs(l, u);
      int32_t info = -1;
      run(a, l, &u, info);
      EXPECT_EQ(info, kvl_err_invalid_mat_state_);
      EXPECT_EQ(records(), (Records{{kvl_err_invalid_mat_state_, name}}));
      // The refusal comes before the outputs are emptied, so both keep their old entry, and l its
      // TFMT class.
      EXPECT_EQ(entries_of(*l.a), old);
      EXPECT_EQ(entries_of(*u.a), old);
      EXPECT_EQ(class_of(l.a), typeid(typename M::tfmt));
    }
    {
      SCOPED_TRACE(name + ": the source's row access fails after the outputs were emptied");
      mat a, l, u;
      hold<M>(a, kind::tfmt, 5, 5, five<I>());
      outputs(l, u);
      kvl_test::fmt_control().fail["TFMT.csgetrow"] = 66;
      int32_t info = -1;
      run(a, l, &u, info);
      kvl_test::fmt_control().fail.clear();
      // The status of the row access is passed on unchanged, and neither tril nor triu adds a
      // record of its own.
      EXPECT_EQ(info, 66);
      const auto r = records();
      ASSERT_FALSE(r.empty());
      EXPECT_EQ(r.front(), (std::pair<int32_t, std::string>{66, "tfmt_csgetrow"}));
      for (const auto& x : r) EXPECT_NE(x.second, name);
      EXPECT_FALSE(l.a);
      EXPECT_FALSE(u.a);
    }
    // The argument of arm is the number of allocations that still succeed: 0 refuses the first COO
    // object, 1 grants it and refuses the second.
    for (int64_t succeed : {0, 1}) {
      SCOPED_TRACE(name + ": COO object " + std::to_string(succeed + 1) + " cannot be had");
      mat a, l, u;
      hold<M>(a, kind::coo, 5, 5, five<I>());
      outputs(l, u);
      kvl::alloc_fault::arm(succeed);
      int32_t info = -1;
      run(a, l, &u, info);
      kvl::alloc_fault::disarm();
      EXPECT_EQ(info, kvl_err_alloc_dealloc_);
      EXPECT_EQ(records(), (Records{{kvl_err_alloc_dealloc_, name}}));
      // Both outputs end empty even when the first object was obtained; no single part is
      // delivered.
      EXPECT_FALSE(l.a);
      EXPECT_FALSE(u.a);
      if (succeed == 0) {
        // The call above emptied both outputs, so they are filled again. Without a second output
        // one COO object is enough, hence only the case succeed 0 is repeated; u is not passed and
        // must keep its entry.
        outputs(l, u);
        kvl::alloc_fault::arm(0);
        run(a, l, nullptr, info);
        kvl::alloc_fault::disarm();
        EXPECT_EQ(info, kvl_err_alloc_dealloc_);
        EXPECT_EQ(records(), (Records{{kvl_err_alloc_dealloc_, name}}));
        EXPECT_FALSE(l.a);
        EXPECT_EQ(entries_of(*u.a), old);
      }
    }
  }
}

// An output that is the source gives the parts a separate output gets (run under the
// address sanitizer: the source's storage is released before the parts are installed).
TYPED_TEST(SpmatTri, AnOutputThatIsTheSource) {
  using M = TypeParam;
  using I = typename M::index;
  using mat = typename M::mat;
  for (kind k : coo_and_tfmt) {
    SCOPED_TRACE(name_of(k));
    mat src, l, u;
    hold<M>(src, k, 5, 5, five<I>());
    int32_t info = -1;
    src.tril(l, info, {.diag = 1});
    // This overwrites l from the call above with the nine entries at offsets up to 0. The result
    // of tril with diag 1 is therefore checked against lower2 instead.
    src.triu(u, info, {.diag = 1}, &l);
    // Offsets up to 1 take in everything but (1,5), whose offset is 4: eleven entries.
    const Entries<I> lower2 = part<I>(five<I>(), [](int64_t d) { return d <= 1; });
    {
      SCOPED_TRACE("tril(a, a)");
      mat a;
      hold<M>(a, k, 5, 5, five<I>());
      a.tril(a, info, {.diag = 1});
      EXPECT_EQ(info, 0);
      ASSERT_TRUE(a.a);
      EXPECT_EQ(class_of(a.a), class_of(src.a));
      EXPECT_EQ(entries_of(*a.a), lower2);
    }
    {
      SCOPED_TRACE("triu(a, u, l = a)");
      mat a, v;
      hold<M>(a, k, 5, 5, five<I>());
      // The source is also the second output, so its entries must have been read before a is
      // replaced by the lower part.
      a.triu(v, info, {.diag = 1}, &a);
      EXPECT_EQ(info, 0);
      ASSERT_TRUE(a.a && v.a);
      EXPECT_EQ(entries_of(*v.a), entries_of(*u.a));
      EXPECT_EQ(entries_of(*a.a), entries_of(*l.a));
    }
    {
      SCOPED_TRACE("triu(a, a, l = a): the main part stays");
      mat a;
      hold<M>(a, k, 5, 5, five<I>());
      // Both parts are directed at a. The three entries of the upper part must remain, not the
      // nine of the lower.
      a.triu(a, info, {.diag = 1}, &a);
      EXPECT_EQ(info, 0);
      ASSERT_TRUE(a.a);
      EXPECT_EQ(entries_of(*a.a), entries_of(*u.a));
    }
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace
