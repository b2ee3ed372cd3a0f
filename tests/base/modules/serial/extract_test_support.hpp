// Failure paths that every storage format's extraction shares (the front's growth, the
// triangle frame's steps), checked through any format: each helper takes the source and
// checks what the shared code leaves. Also the table runners of the compressed formats' row
// and pattern extraction (cases and refusals through csgetrow and csgetptn alike).
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace extract_test {

// csgetrow of rows imin..imax into absent arrays, with the first, second and third allocation
// failing in turn: 4010 from the growth (its record "kvl_realloc" newest), nz 0, the arrays
// before the failing one grown.
template <class V, class I, class Src>
void expect_failed_growth(const Src& a, I imin, I imax) {
  for (int64_t succeed = 0; succeed < 3; ++succeed) {
    SCOPED_TRACE(testing::Message() << "allocation " << succeed + 1 << " fails");
    kvl::Array1<I> ia, ja;
    kvl::Array1<V> val;
    I nz = -7;
    int32_t info = -1;
    kvl::alloc_fault::arm(succeed);
    a.csgetrow(imin, imax, nz, ia, ja, val, info);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, 4010);
    EXPECT_EQ(nz, 0);
    EXPECT_EQ(ia.allocated(), succeed > 0);
    EXPECT_FALSE(val.allocated());
    const auto recs = kvl_test::pop_error_records();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].code, 4010);
    EXPECT_EQ(recs[0].text, "kvl_realloc");
  }
}

// The triangle steps' failures on a source holding every position of a 3 x 3 matrix, not in
// row order, whose triangles record under prefix + "_tril" ("d_coo", "ld_csr", ...):
//   an output without room after its allocation: 4010 "allocate_mnnz", nothing written;
//   the complement's normalisation failing: its code, the main output left unnormalised;
//   the main output's normalisation failing: its code.
template <class Coo, class Src>
void expect_triangle_step_failures(const Src& a, const std::string& prefix) {
  // Allocations: the main output's three arrays, the complement's three, then the work array
  // of each normalisation.
  for (const int64_t succeed : {0, 2, 3, 5}) {
    SCOPED_TRACE(testing::Message() << "allocation " << succeed + 1 << " fails");
    Coo l, u;
    int32_t info = -1;
    kvl::alloc_fault::arm(succeed);
    a.tril(l, info, {}, &u);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, 4010);
    const auto recs = kvl_test::pop_error_records();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].code, 4010);
    EXPECT_EQ(recs[0].name, prefix + "_tril");
    EXPECT_EQ(recs[0].text, "allocate_mnnz");
    EXPECT_EQ(l.get_nzeros(), 0);
    EXPECT_EQ(u.get_nzeros(), 0);
  }
  {
    Coo l, u;
    int32_t info = -1;
    kvl::alloc_fault::arm(6);
    a.triu(u, info, {.diag = 1}, &l);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, 4000);
    const auto recs = kvl_test::pop_error_records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].name, "kvl_fixcoo");
    EXPECT_TRUE(l.is_bld());
    EXPECT_EQ(l.get_nzeros(), 6);
    EXPECT_TRUE(u.is_bld());
    EXPECT_EQ(u.get_nzeros(), 3);
    EXPECT_FALSE(u.is_by_rows());
  }
  {
    Coo l;
    int32_t info = -1;
    kvl::alloc_fault::arm(3);
    a.tril(l, info);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, 4000);
    EXPECT_TRUE(l.is_bld());
    EXPECT_EQ(l.get_nzeros(), 6);
    kvl_test::pop_error_records();
  }
}

// ---- row and pattern extraction tables ----

// A value with an imaginary part in the complex members, so a conjugation would show.
template <class V>
V value(double v) {
  if constexpr (kvl::type_traits<V>::is_complex) {
    return V(v, 0.5 * v);
  } else {
    return V(v);
  }
}

struct Ent {
  int64_t i, j;
  double v;
};

template <class V, class I>
void prefill(const std::vector<Ent>& old, kvl::Array1<I>& ia, kvl::Array1<I>& ja, kvl::Array1<V>* val) {
  const auto n = static_cast<int64_t>(old.size());
  ia.allocate(n), ja.allocate(n);
  if (val) val->allocate(n);
  for (int64_t k = 0; k < n; ++k) {
    ia[k] = static_cast<I>(old[k].i), ja[k] = static_cast<I>(old[k].j);
    if (val) (*val)[k] = value<V>(old[k].v);
  }
}
// Positions from..from+n-1 against `want` (values when val is given).
template <class V, class I>
void expect_at(const kvl::Array1<I>& ia, const kvl::Array1<I>& ja, const kvl::Array1<V>* val, int64_t from,
               const std::vector<Ent>& want) {
  for (std::size_t k = 0; k < want.size(); ++k) {
    const int64_t q = from + static_cast<int64_t>(k);
    ASSERT_LT(q, ia.size());
    EXPECT_EQ(ia[q], want[k].i) << "position " << q + 1;
    EXPECT_EQ(ja[q], want[k].j) << "position " << q + 1;
    if (val) {
      EXPECT_EQ((*val)[q], value<V>(want[k].v)) << "position " << q + 1;
    }
  }
}

struct RowCase {
  const char* what;
  int64_t imin, imax;
  std::optional<int64_t> jmin = {}, jmax = {};
  std::vector<int64_t> iren = {};
  bool rscale = false, cscale = false;
  std::optional<bool> append = {};
  std::optional<int64_t> nzin = {};
  bool prefill = false;  // the arrays hold the old entries before the call (else they are absent)
  int64_t at = 0;        // where the new entries start
  std::vector<Ent> want = {};
  int64_t len = -1;  // the arrays' length after a call from absent arrays (-1: unchecked)
};

// Each case through a's csgetrow and csgetptn: info 0, nz, the new entries at c.at, the old
// ones (`old`) elsewhere untouched, absent arrays left absent when nothing comes out.
template <class Mat>
void run_row_cases(Mat& a, const std::vector<RowCase>& cases, const std::vector<Ent>& old) {
  using I = typename Mat::index_type;
  using V = typename std::remove_reference_t<decltype(a.val)>::value_type;
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<I> iren(c.iren.begin(), c.iren.end());
    const auto opts = [&](auto o) {
      if (c.jmin) o.jmin = static_cast<I>(*c.jmin);
      if (c.jmax) o.jmax = static_cast<I>(*c.jmax);
      if (!iren.empty()) o.iren = std::span<const I>(iren);
      if (c.rscale) o.rscale = true;
      if (c.cscale) o.cscale = true;
      o.append = c.append;
      if (c.nzin) o.nzin = static_cast<I>(*c.nzin);
      return o;
    };
    const auto n = static_cast<int64_t>(c.want.size());
    const auto nold = static_cast<int64_t>(old.size());
    const auto check = [&](const kvl::Array1<I>& ia, const kvl::Array1<I>& ja, const kvl::Array1<V>* val, I nz,
                           int32_t info) {
      EXPECT_EQ(info, 0);
      EXPECT_EQ(nz, n);
      if (c.prefill) {
        for (int64_t k = 0; k < nold; ++k)
          if (k < c.at || k >= c.at + n) expect_at<V, I>(ia, ja, val, k, {old[k]});
      } else if (n == 0) {
        EXPECT_FALSE(ia.allocated());
        EXPECT_FALSE(ja.allocated());
        if (val) {
          EXPECT_FALSE(val->allocated());
        }
      }
      if (c.len >= 0) {
        EXPECT_EQ(ia.size(), c.len);
        EXPECT_EQ(ja.size(), c.len);
        if (val) {
          EXPECT_EQ(val->size(), c.len);
        }
      }
      expect_at<V, I>(ia, ja, val, c.at, c.want);
      EXPECT_EQ(kvl_get_numerr(), 0);
    };
    {
      kvl::Array1<I> ia, ja;
      kvl::Array1<V> val;
      if (c.prefill) prefill<V, I>(old, ia, ja, &val);
      I nz = -7;
      int32_t info = -1;
      a.csgetrow(static_cast<I>(c.imin), static_cast<I>(c.imax), nz, ia, ja, val, info, opts(kvl::row_opts<I>{}));
      check(ia, ja, &val, nz, info);
    }
    {
      kvl::Array1<I> ia, ja;
      if (c.prefill) prefill<V, I>(old, ia, ja, nullptr);
      I nz = -7;
      int32_t info = -1;
      a.csgetptn(static_cast<I>(c.imin), static_cast<I>(c.imax), nz, ia, ja, info, opts(kvl::pattern_opts<I>{}));
      check(ia, ja, nullptr, nz, info);
    }
  }
}

struct Refusal {
  const char* what;
  int64_t imin, imax;
  std::vector<int64_t> iren;
  bool rscale;
  std::optional<int64_t> nzin;  // given with append
  int32_t code;
  std::vector<int64_t> row_ints, ptn_ints;  // the record's integers from csgetrow, csgetptn
  std::string text;
};

// Each refusal through a's csgetrow and csgetptn into arrays holding `old`: its code and
// record under "csget" (none for info 2), nz 0, the arrays as they were.
template <class Mat>
void run_refusals(Mat& a, const std::vector<Refusal>& refusals, const std::vector<Ent>& old) {
  using I = typename Mat::index_type;
  using V = typename std::remove_reference_t<decltype(a.val)>::value_type;
  const auto nold = static_cast<int64_t>(old.size());
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    const std::vector<I> iren(r.iren.begin(), r.iren.end());
    const auto check = [&](const std::vector<int64_t>& ints, const auto& run) {
      kvl::Array1<I> ia, ja;
      kvl::Array1<V> val;
      prefill<V, I>(old, ia, ja, &val);
      I nz = -7;
      int32_t info = -1;
      run(ia, ja, val, nz, info);
      EXPECT_EQ(info, r.code);
      EXPECT_EQ(nz, 0);
      EXPECT_EQ(ia.size(), nold);
      EXPECT_EQ(ja.size(), nold);
      EXPECT_EQ(val.size(), nold);
      expect_at<V, I>(ia, ja, &val, 0, old);
      if (r.code == 2) {
        kvl_test::expect_error_records({});
      } else {
        kvl_test::expect_error_records({{r.code, "csget", r.text, ints}});
      }
    };
    const auto opts = [&](auto o) {
      if (!iren.empty()) o.iren = std::span<const I>(iren);
      if (r.rscale) o.rscale = true;
      if (r.nzin) o.append = true, o.nzin = static_cast<I>(*r.nzin);
      return o;
    };
    const I imin = static_cast<I>(r.imin), imax = static_cast<I>(r.imax);
    check(r.row_ints, [&](auto& ia, auto& ja, auto& val, I& nz, int32_t& info) {
      a.csgetrow(imin, imax, nz, ia, ja, val, info, opts(kvl::row_opts<I>{}));
    });
    check(r.ptn_ints, [&](auto& ia, auto& ja, auto&, I& nz, int32_t& info) {
      a.csgetptn(imin, imax, nz, ia, ja, info, opts(kvl::pattern_opts<I>{}));
    });
  }
}

// The fixture of the compressed formats' row extraction: the allocation fault disarmed after
// each test.
template <class M>
struct GetrowTest : kvl_test::ErrorStateTest {
  using Mat = typename M::Mat;
  using V = typename M::value;
  using I = typename M::index;
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::ErrorStateTest::TearDown();
  }
};

// The table of windows on a sound source (L gives its fault check and entries, as
// lines_test::rows and cols do): every case through both operations, the source unchanged.
template <class L, class Mat>
void run_windows(Mat& a, const std::vector<RowCase>& cases, const std::vector<Ent>& old) {
  ASSERT_EQ(L::fault(a), "");
  const auto before = L::entries(a);
  run_row_cases(a, cases, old);
  EXPECT_EQ(L::entries(a), before);
}

}  // namespace extract_test
