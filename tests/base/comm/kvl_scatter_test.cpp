#include "korvel/base/comm/kvl_scatter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_desc_fronts.hpp"
#include "korvel/base/modules/desc/kvl_list_map.hpp"
#include "korvel/base/tools/kvl_cdall.hpp"
#include "korvel/base/tools/kvl_cdasb.hpp"
#include "tests/base/modules/desc/desc_cases.hpp"
#include "tests/base/modules/penv/coll/coll_env.hpp"
#include "tests/base/modules/serial/vect_test_support.hpp"
#include "tests/base/tools/halo_desc.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using kvl_test::pop_error_records;
using Ints = std::array<int64_t, 5>;

template <class T>
struct Scatter : kvl_test::ErrorStateTest {
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_set_debug_level(0);
    kvl_test::ErrorStateTest::TearDown();
  }
};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Scatter, RealTypes);

// Process p owns nl[p] consecutive indices; assembled.
kvl_desc_type block(const std::vector<int32_t>& nl) {
  kvl_desc_type d;
  int32_t info = -7;
  kvl_cdall(coll_ctxt(), d, info, {.nl = nl[coll_rank()]});
  EXPECT_EQ(info, 0);
  kvl_cdasb(d, info);
  EXPECT_EQ(info, 0);
  return d;
}

// globx(i, j) = i + 1000 j (1-based i, 0-based j), rows x cols, column-major.
template <class T>
std::vector<T> global(int64_t rows, int64_t cols = 1) {
  std::vector<T> g(static_cast<std::size_t>(rows * cols));
  for (int64_t j = 0; j < cols; ++j)
    for (int64_t i = 0; i < rows; ++i) g[i + j * rows] = T(i + 1 + 1000 * j);
  return g;
}

// The values this process must receive: the global indices of its rows in local order,
// then zeros up to `len`.
template <class T>
std::vector<T> expected(const std::vector<int64_t>& rows, int64_t len, int64_t col = 0) {
  std::vector<T> e(static_cast<std::size_t>(len), T(0));
  for (std::size_t i = 0; i < rows.size(); ++i) e[i] = T(rows[i] + 1000 * col);
  return e;
}

std::vector<int64_t> owned_rows(const kvl_desc_type& d) {
  std::vector<int64_t> r(static_cast<std::size_t>(kvl_cd_get_local_rows(d)));
  std::iota(r.begin(), r.end(), int64_t{1});
  int32_t info = -7;
  kvl_loc_to_glob1v(r, d, info);
  EXPECT_EQ(info, 0);
  return r;
}

std::vector<int32_t> roots() {
  std::vector<int32_t> r{0, -1};
  if (coll_np() > 1) r.push_back(1);
  if (coll_np() > 2) r.push_back(coll_np() - 1);
  return r;
}

// Every form from every root, on block maps (equal and uneven, with a process owning nothing),
// a cyclic list map numbered backwards and a descriptor with a real halo. The processes that
// do not hold the global array pass one of another shape.
TYPED_TEST(Scatter, EveryProcessGetsItsRowsInLocalOrder) {
  using T = TypeParam;
  const int32_t me = coll_rank(), np = coll_np();
  struct Layout {
    const char* what;
    kvl_desc_type d;
  };
  std::vector<Layout> layouts;
  layouts.push_back({"nl = 5 everywhere", block(std::vector<int32_t>(np, 5))});
  if (np > 1) {
    std::vector<int32_t> nl(np);
    for (int32_t p = 0; p < np; ++p) nl[p] = p == 1 ? 0 : 3 + p;
    layouts.push_back({"uneven, process 1 owns nothing", block(nl)});
  }
  {
    const int64_t n = 4 * np;
    std::vector<int64_t> vl;
    for (int64_t g = n - np + me + 1; g >= 1; g -= np) vl.push_back(g);
    layouts.push_back({"cyclic, numbered backwards", desc_test::desc_of<kvl_list_map>([&](kvl_list_map& m, int32_t& info) {
                         m.init_vl(coll_ctxt(), vl, info);
                       })});
  }
  if (np == 3) layouts.push_back({"halo of 4 on process 0", halo_test::halo_desc(4)});

  for (const Layout& l : layouts) {
    const std::vector<int64_t> rows = owned_rows(l.d);
    const int64_t gr = kvl_cd_get_global_rows(l.d);
    const int64_t len = std::max(1, kvl_is_asb_desc(l.d) ? kvl_cd_get_local_cols(l.d) : kvl_cd_get_local_rows(l.d));
    for (const int32_t root : roots()) {
      SCOPED_TRACE(std::string(l.what) + ", root " + std::to_string(root));
      const bool holds = root == -1 || root == me;
      const std::vector<T> g1 = holds ? global<T>(gr) : std::vector<T>(2, T(-5));
      const std::vector<T> g3 = holds ? global<T>(gr, 3) : std::vector<T>(10, T(-5));
      int32_t info = -7;

      kvl::vect<T> v;
      kvl::scatter::scatter_vect<T>(g1, v, l.d, info, root, nullptr);
      EXPECT_EQ(info, 0);
      EXPECT_EQ(v.get_nrows(), len);
      EXPECT_EQ(vc_test::entries(v), expected<T>(rows, len));

      kvl::Array1<T> a;
      ASSERT_TRUE(a.allocate(3));  // replaced
      kvl::scatter::scatterv<T>(g1, a, l.d, info, root);
      EXPECT_EQ(info, 0);
      EXPECT_EQ(a.lbound(), 1);
      EXPECT_EQ(desc_test::values(a), expected<T>(rows, len));

      kvl::Array2<T> m;
      kvl::scatter::scatterm<T>(kvl::MatView<const T>(g3.data(), holds ? gr : 5, holds ? 3 : 2), m, l.d, info,
                                root);
      EXPECT_EQ(info, 0);
      ASSERT_EQ(m.extent(1), len);
      ASSERT_EQ(m.extent(2), 3);
      for (int64_t j = 0; j < 3; ++j) {
        const std::vector<T> col(m.data() + j * len, m.data() + (j + 1) * len);
        EXPECT_EQ(col, expected<T>(rows, len, j)) << "column " << j;
      }
      EXPECT_EQ(kvl_get_numerr(), 0);
    }
  }
}

// The root's default is 0; the new storage takes mold's class, else the registered default's.
TYPED_TEST(Scatter, DefaultRootAndMold) {
  using T = TypeParam;
  const kvl_desc_type d = block(std::vector<int32_t>(coll_np(), 4));
  const std::vector<T> g = coll_rank() == 0 ? global<T>(4 * coll_np()) : std::vector<T>{};
  int32_t info = -7;
  kvl::vect<T> v;
  const vc_test::other_vect<T> mold;
  kvl::scatter::scatter_vect<T>(g, v, d, info, {}, &mold);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(vc_test::is_a(v.v.get(), typeid(vc_test::other_vect<T>)));
  EXPECT_EQ(vc_test::entries(v), expected<T>(owned_rows(d), 4));
  // the per-letter name with root and mold absent
  if constexpr (std::is_same_v<T, float>) {
    kvl_sscatter_vect(g, v, d, info);
  } else {
    kvl_dscatter_vect(g, v, d, info);
  }
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(vc_test::is_a(v.v.get(), typeid(kvl::vect_defaults<T>::get())));
  EXPECT_EQ(vc_test::entries(v), expected<T>(owned_rows(d), 4));
}

struct Rec {
  int32_t code;
  std::string name, text;
  Ints ints;
};

void expect_records(const std::vector<Rec>& want) {
  const auto recs = pop_error_records();
  ASSERT_EQ(recs.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(recs[k].code, want[k].code);
    EXPECT_EQ(recs[k].name, want[k].name);
    EXPECT_EQ(recs[k].text, want[k].text);
    EXPECT_EQ(recs[k].ints, want[k].ints);
  }
}

// The records each form leaves, newest first, for failures that every process finds alike.
TYPED_TEST(Scatter, FailuresEveryProcessFindsAlike) {
  using T = TypeParam;
  const int32_t np = coll_np();
  const kvl_desc_type d = block(std::vector<int32_t>(np, 3));
  const kvl_desc_type none;
  const std::vector<T> g = global<T>(3 * np);
  const kvl::MatView<const T> gm(g.data(), 3 * np, 1);
  struct Case {
    int32_t root;
    const kvl_desc_type* d;
    int32_t code;
    Ints ints;
  };
  for (const Case& c : {Case{np, &d, 30, {5, np}}, Case{-2, &d, 30, {5, -2}}, Case{0, &none, 2010, {}}}) {
    SCOPED_TRACE(c.root);
    int32_t info = -7;
    kvl::Array1<T> a;
    kvl::scatter::scatterv<T>(g, a, *c.d, info, c.root);
    EXPECT_EQ(info, c.code);
    expect_records({{c.code, "kvl_scatterv", "", c.ints}});
    kvl::Array2<T> m;
    kvl::scatter::scatterm<T>(gm, m, *c.d, info, c.root);
    EXPECT_EQ(info, c.code);
    expect_records({{c.code, "kvl_scatterm", "", c.ints}});
    kvl::vect<T> v;
    kvl::scatter::scatter_vect<T>(g, v, *c.d, info, c.root, nullptr);
    if (c.code == 2010) {
      EXPECT_EQ(info, 2010);
      expect_records({{2010, "kvl_scatter_vect", "", {}}});
    } else {
      EXPECT_EQ(info, 4010);
      expect_records({{4010, "kvl_scatter_vect", "kvl_scatterv", {}}, {c.code, "kvl_scatterv", "", c.ints}});
    }
  }
  // an error pending on entry: 4001 and no record of its own
  kvl_errpush(30, "earlier");
  int32_t info = -7;
  kvl::Array1<T> a;
  kvl::scatter::scatterv<T>(g, a, d, info, 0);
  EXPECT_EQ(info, 4001);
  kvl::Array2<T> m;
  kvl::scatter::scatterm<T>(gm, m, d, info, 0);
  EXPECT_EQ(info, 4001);
  kvl::vect<T> v;
  kvl::scatter::scatter_vect<T>(g, v, d, info, 0, nullptr);
  EXPECT_EQ(info, 4001);
  expect_records({{30, "earlier", "", {}}});
}

// A global array one row short where it is checked: the checking process reports the check,
// the others of an exchange fail too, and nobody waits.
TYPED_TEST(Scatter, ShortGlobalArrayFailsEverywhereWithoutAHang) {
  using T = TypeParam;
  const int32_t me = coll_rank(), np = coll_np();
  const kvl_desc_type d = block(std::vector<int32_t>(np, 4));
  const int64_t gr = 4 * np;
  const std::vector<T> good = global<T>(gr, 2), shorter = global<T>(gr - 1, 2);
  for (const int32_t root : {0, np - 1, -1}) {
    SCOPED_TRACE(root);
    // with root -1 only process 0 passes the short array
    const bool short_here = root == -1 ? me == 0 : me == root;
    const std::vector<T>& g = short_here ? shorter : good;
    const int64_t rows = short_here ? gr - 1 : gr;
    const bool fails = short_here || (root != -1 && np > 1);
    const Rec check{50, "kvl_chkglobvect", "", {3, gr - 1, 6, 2, gr}};
    // 0 and no record where nothing fails; else 4010 over `below` and this process's own records
    auto outcome = [&](int32_t info, const char* name, std::vector<Rec> below) {
      if (!fails) {
        EXPECT_EQ(info, 0);
        expect_records({});
        return;
      }
      EXPECT_EQ(info, 4010);
      if (short_here) {
        below.push_back({4010, name, "kvl_chk(glob)vect", {}});
        below.push_back(check);
      } else {
        below.push_back({4010, name, "on another process", {}});
      }
      expect_records(below);
    };
    const std::span<const T> g1(g.data(), static_cast<std::size_t>(rows));
    int32_t info = -7;
    kvl::Array1<T> a;
    kvl::scatter::scatterv<T>(g1, a, d, info, root);
    outcome(info, "kvl_scatterv", {});
    kvl::Array2<T> m;
    kvl::scatter::scatterm<T>(kvl::MatView<const T>(g.data(), rows, 2), m, d, info, root);
    outcome(info, "kvl_scatterm", {});
    kvl::vect<T> v;
    kvl::scatter::scatter_vect<T>(g1, v, d, info, root, nullptr);
    outcome(info, "kvl_scatterv", {{4010, "kvl_scatter_vect", "kvl_scatterv", {}}});
  }
}

// Each allocation of the last process fails in turn (with root 0 it is not the root): every
// failure is reported under the callee's name, on the others as a failure elsewhere before the
// exchange, and the run ends once the allocations are through.
TYPED_TEST(Scatter, AllocationFailuresAreReportedInTurn) {
  using T = TypeParam;
  const int32_t me = coll_rank(), np = coll_np();
  const bool armed = me == np - 1;
  const kvl_desc_type d = block(std::vector<int32_t>(np, 6));
  const std::vector<T> g = global<T>(6 * np);
  const std::string bld = std::string(1, kvl::type_traits<T>::letter) + "_vect_bld_x";
  std::set<std::string> seen;
  bool through = false;
  for (int64_t k = 0; k < 24; ++k) {
    SCOPED_TRACE(k);
    if (armed) kvl::alloc_fault::arm(k);
    int32_t info = -7;
    kvl::vect<T> v;
    kvl::scatter::scatter_vect<T>(g, v, d, info, 0, nullptr);
    kvl::alloc_fault::disarm();
    const auto recs = pop_error_records();
    if (info == 0) {
      EXPECT_TRUE(recs.empty());
      if (armed) {
        through = true;
        EXPECT_EQ(vc_test::entries(v), expected<T>(owned_rows(d), 6));
      }
      continue;
    }
    EXPECT_FALSE(through) << "a failure after the allocations were through";
    EXPECT_EQ(info, 4010);
    ASSERT_GE(recs.size(), 1u);
    EXPECT_EQ(recs[0].name, "kvl_scatter_vect");
    if (recs[0].text == bld) {
      seen.insert(bld);
      continue;
    }
    EXPECT_EQ(recs[0].text, "kvl_scatterv");
    ASSERT_GE(recs.size(), 2u);
    EXPECT_EQ(recs[1].name, "kvl_scatterv");
    seen.insert(recs[1].text);
  }
  if (armed) {
    EXPECT_TRUE(through);
    EXPECT_EQ(seen, (std::set<std::string>{"Allocate", "kvl_geall", bld}));
  } else {
    EXPECT_TRUE(seen.empty() || seen == std::set<std::string>{"on another process"});
  }
}

// With the debug level at 4 the root of an exchange writes one line; the matrix form none.
TYPED_TEST(Scatter, DebugLineOnTheRoot) {
  using T = TypeParam;
  if (coll_np() != 2) GTEST_SKIP() << "two processes owning 3 and 2 rows";
  const int32_t me = coll_rank();
  const kvl_desc_type d = block({3, 2});
  const std::vector<T> g = global<T>(5);
  struct Case {
    int32_t level, root;
    const char* line;
  };
  for (const Case& c : {Case{4, 0, " 0   kvl_scatterv  displ: 0 3  dim 3 2 5\n"},
                        Case{5, 1, " 1   kvl_scatterv  displ: 0 3  dim 3 2 5\n"}, Case{3, 0, ""}}) {
    SCOPED_TRACE(c.level * 10 + c.root);
    kvl_set_debug_level(c.level);
    int32_t info = -7;
    kvl::vect<T> v;
    std::string err = kvl_test::stderr_of([&] { kvl::scatter::scatter_vect<T>(g, v, d, info, c.root, nullptr); });
    EXPECT_EQ(info, 0);
    EXPECT_EQ(err, me == c.root ? c.line : "");
    kvl::Array2<T> m;
    err = kvl_test::stderr_of(
        [&] { kvl::scatter::scatterm<T>(kvl::MatView<const T>(g.data(), 5, 1), m, d, info, c.root); });
    EXPECT_EQ(info, 0);
    EXPECT_EQ(err, "");
  }
}

}  // namespace
