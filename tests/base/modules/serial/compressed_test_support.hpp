// What the CSR and CSC tests share: the two layouts as traits (rows or columns as the lines;
// the CSC entry at (i, j) stands where the CSR one stands at (j, i)) and the test bodies that
// check one rule for both. A body takes the layout L and the class M under test; the data a
// caller gives is in the layout's own coordinates (line, index) unless it says otherwise.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_compressed_layout.hpp"
#include "tests/base/modules/serial/csc_test_support.hpp"
#include "tests/base/modules/serial/csr_test_support.hpp"
#include "tests/support/kvl_test_compressed.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace lines_test {

using csc_test::Entries;
using csc_test::list;
using csr_test::T3;

// The value and index types of a class, and its base.
template <class M>
using value_of = typename std::remove_cvref_t<decltype(std::declval<M&>().val)>::value_type;
template <class M>
using index_of = std::remove_cvref_t<decltype(std::declval<const M&>().get_nrows())>;
template <class M>
using obj_of = kvl::base_mat<value_of<M>, index_of<M>>;

// Rows as the lines: irp and ja (ptr, idx, lines as the library's layout has them).
struct rows : kvl::compressed::csr_layout {
  static constexpr const char* tag = "csr";
  static constexpr const char* fmt = "CSR  ";
  template <class M>
  static int64_t nz_line(const M& a, int64_t l) {
    return a.get_nz_row(static_cast<decltype(a.m)>(l));
  }
  template <class M>
  static std::string fault(const M& a) {
    return kvl_test::csr_fault(a);
  }
  template <class M>
  static auto entries(const M& a) {
    return csr_test::entries(a);
  }
  // (line, index) to (row, column), and the sizes likewise.
  static T3 at(const T3& t) { return t; }
  static std::pair<int64_t, int64_t> dims(int64_t nl, int64_t ni) { return {nl, ni}; }
  // nl lines of ni indices set by hand (pointers, indices, values), assembled and sorted.
  template <class M>
  static void set(M& a, int64_t nl, int64_t ni, const std::vector<int64_t>& ptr, const std::vector<int64_t>& idx,
                  const std::vector<double>& val) {
    csr_test::set_csr(a, nl, ni, ptr, idx, val);
  }
};

// Columns as the lines: icp and ia.
struct cols : kvl::compressed::csc_layout {
  static constexpr const char* tag = "csc";
  static constexpr const char* fmt = "CSC  ";
  template <class M>
  static int64_t nz_line(const M& a, int64_t l) {
    return a.get_nz_col(static_cast<decltype(a.n)>(l));
  }
  template <class M>
  static std::string fault(const M& a) {
    return kvl_test::csc_fault(a);
  }
  template <class M>
  static auto entries(const M& a) {
    return csc_test::entries(a);
  }
  static T3 at(const T3& t) { return {t.j, t.i, t.v}; }
  static std::pair<int64_t, int64_t> dims(int64_t nl, int64_t ni) { return {ni, nl}; }
  template <class M>
  static void set(M& a, int64_t nl, int64_t ni, const std::vector<int64_t>& ptr, const std::vector<int64_t>& idx,
                  const std::vector<double>& val) {
    csc_test::set_csc(a, ni, nl, ptr, idx, val);
  }
};

template <class L>
std::vector<T3> placed(const std::vector<T3>& t) {
  std::vector<T3> p;
  for (const T3& x : t) p.push_back(L::at(x));
  return p;
}

// The entries of any object through its own copy into COO (sorted by rows).
template <class V, class I>
Entries<V> read(const kvl::base_mat<V, I>& o) {
  kvl::coo_sparse_mat<V, I> c;
  int32_t info = -1;
  o.cp_to_coo(c, info);
  EXPECT_EQ(info, 0);
  return csr_test::entries(c);
}

// Copy or move of one operand into the other through the fmt forms.
enum Op { cp_to, mv_to, cp_from, mv_from };
inline const char* op_name(Op op) {
  static const char* const names[] = {"cp_to_fmt", "mv_to_fmt", "cp_from_fmt", "mv_from_fmt"};
  return names[op];
}
template <class M, class O>
void apply(Op op, M& a, O& o, int32_t& info) {
  switch (op) {
    case cp_to:
      a.cp_to_fmt(o, info);
      break;
    case mv_to:
      a.mv_to_fmt(o, info);
      break;
    case cp_from:
      a.cp_from_fmt(o, info);
      break;
    case mv_from:
      a.mv_from_fmt(o, info);
      break;
  }
}

// The base of the conversion tests: the format double and the allocation fault reset around
// each test, the entries as lists and as read through COO.
template <class V, class I>
struct ConvTest : kvl_test::ErrorStateTest {
  using Coo = kvl::coo_sparse_mat<V, I>;
  using Obj = kvl::base_mat<V, I>;
  using List = Entries<V>;
  void SetUp() override {
    kvl_test::ErrorStateTest::SetUp();
    kvl_test::fmt_control().reset();
  }
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::fmt_control().reset();
    kvl_test::ErrorStateTest::TearDown();
  }
  static List list(const std::vector<T3>& t) { return lines_test::list<V>(t); }
  static List read(const Obj& o) { return lines_test::read<V, I>(o); }
};

// The classes the other operand of an fmt form may have: the exact ones, the instrumented
// doubles (TFMT, BARE), and classes derived from COO and CSC whose conversions log their calls.
enum class Kind { coo, csr, ecsr, csc, tfmt, bare, dcoo, dcsc };
inline const char* kind_name(Kind k) {
  static const char* const names[] = {"COO", "CSR", "ECSR", "CSC", "TFMT", "BARE", "DCOO", "DCSC"};
  return names[static_cast<int>(k)];
}
template <class V, class I>
std::unique_ptr<kvl::base_mat<V, I>> make(Kind k) {
  switch (k) {
    case Kind::coo:
      return std::make_unique<kvl::coo_sparse_mat<V, I>>();
    case Kind::csr:
      return std::make_unique<kvl::csr_sparse_mat<V, I>>();
    case Kind::ecsr:
      if constexpr (std::is_same_v<I, int32_t>) return std::make_unique<kvl::ecsr_sparse_mat<V>>();
      return nullptr;
    case Kind::csc:
      return std::make_unique<kvl::csc_sparse_mat<V, I>>();
    case Kind::tfmt:
      return std::make_unique<kvl_test::tfmt<V, I>>();
    case Kind::bare:
      return std::make_unique<kvl_test::bare<V, I>>();
    case Kind::dcoo:
      return std::make_unique<kvl_test::dcoo<V, I>>();
    case Kind::dcsc:
      return std::make_unique<csc_test::dcsc<V, I>>();
  }
  return nullptr;
}

// After a conversion between the matrix and another object: the target holds want, the source
// is null after a move or holds want still.
template <class V, class I>
void expect_converted(const kvl::base_mat<V, I>& target, const kvl::base_mat<V, I>& source, bool move,
                      const Entries<V>& want) {
  EXPECT_EQ(read(target), want);
  if (move) {
    EXPECT_TRUE(source.is_null());
    EXPECT_EQ(source.get_nrows(), 0);
    EXPECT_EQ(source.get_ncols(), 0);
    EXPECT_TRUE(read(source).empty());
  } else {
    EXPECT_EQ(read(source), want);
  }
}

// Every fmt form of M against an object of every kind in kinds: the matrix or the other object
// filled from the triplets (an nr x nc row-sorted, assembled COO of room cap), the conversion
// run, the instrumented classes' calls as calls says, the target holding the entries and the
// source null after a move or whole. before runs after the fill, after at the end, for the
// caller's own checks (the target given).
template <class M>
struct Road {
  Kind k;
  Op op;
  bool to, move;
  M& a;
  obj_of<M>& o;
};
template <class L, class M>
void fmt_roads(const std::vector<Kind>& kinds, int64_t nr, int64_t nc, const std::vector<T3>& t, int64_t cap,
               const std::function<std::vector<std::string>(Kind, Op)>& calls,
               const std::function<void(const Road<M>&)>& before,
               const std::function<void(const Road<M>&, const obj_of<M>&)>& after) {
  using V = value_of<M>;
  using I = index_of<M>;
  using Obj = obj_of<M>;
  const Entries<V> want = list<V>(t);
  for (const Kind k : kinds) {
    for (const Op op : {cp_to, mv_to, cp_from, mv_from}) {
      SCOPED_TRACE(std::string(op_name(op)) + " with " + kind_name(k));
      const bool to = op == cp_to || op == mv_to, move = op == mv_to || op == mv_from;
      M a;
      std::unique_ptr<Obj> o = make<V, I>(k);
      int32_t info = -1;
      kvl::coo_sparse_mat<V, I> src;
      csr_test::load_coo<V, I>(src, nr, nc, t, kvl_row_major_, kvl_spmat_asb_, cap);
      kvl_test::fmt_control().calls.clear();
      to ? a.cp_from_coo(src, info) : o->cp_from_coo(src, info);
      ASSERT_EQ(info, 0);
      const Road<M> road{k, op, to, move, a, *o};
      before(road);
      kvl_test::fmt_control().calls.clear();
      apply(op, a, *o, info);
      ASSERT_EQ(info, 0);
      EXPECT_EQ(kvl_test::fmt_control().calls, calls(k, op));
      const Obj& target = to ? static_cast<const Obj&>(*o) : static_cast<const Obj&>(a);
      const Obj& source = to ? static_cast<const Obj&>(a) : *o;
      expect_converted(target, source, move, want);
      after(road, target);
    }
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// A direct copy of a matrix without entries (built by empty): the index and value arrays of one
// element (4 bytes) or none (8 bytes), the pointers all 1.
template <class L, class M>
void empty_direct_copy(const std::function<void(M&)>& empty, bool wide, bool to) {
  int32_t info = -1;
  M a, b;
  empty(a);
  to ? a.cp_to_fmt(b, info) : b.cp_from_fmt(a, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(csr_test::len(L::idx(b)), wide ? 0 : 1);
  EXPECT_EQ(csr_test::len(b.val), wide ? 0 : 1);
  EXPECT_EQ(csr_test::ints(L::ptr(b)), (std::vector<int64_t>{1, 1, 1, 1}));
  EXPECT_EQ(L::fault(b), "");
}

// One object as both operands of every fmt form: nothing changes, nothing moves.
template <class L, class M>
void same_object_both_operands(const std::function<void(M&)>& fill) {
  using V = value_of<M>;
  using I = index_of<M>;
  for (const Op op : {cp_to, mv_to, cp_from, mv_from}) {
    SCOPED_TRACE(op);
    M a;
    fill(a);
    const auto before = L::entries(a);
    const V* v = a.val.data();
    kvl::base_mat<V, I>& same = a;
    int32_t info = -1;
    apply(op, a, same, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(L::entries(a), before);
    EXPECT_EQ(a.val.data(), v);
  }
}

// The moves and copies into COO failing at their first allocation: a unchanged (want, through its
// own copy into COO), b freed; mv_to_coo leaves the room's record alone, cp_to_coo 4010
// "allocate_mnnz" under "to_coo" over it; the action unchanged.
template <class L, class M>
void to_coo_failures(const std::function<void(M&)>& fill, const Entries<value_of<M>>& want) {
  using V = value_of<M>;
  using I = index_of<M>;
  using Coo = kvl::coo_sparse_mat<V, I>;
  int32_t info = -1;
  for (const bool move : {true, false}) {
    SCOPED_TRACE(move ? "mv_to_coo" : "cp_to_coo");
    M a;
    fill(a);
    EXPECT_EQ((read<V, I>(a)), want);
    Coo b;
    csr_test::load_coo<V, I>(b, 2, 2, {{1, 1, 1}}, kvl_unsorted_);
    kvl::alloc_fault::arm(0);
    move ? a.mv_to_coo(b, info) : a.cp_to_coo(b, info);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, move ? kvl_err_alloc_request_ : kvl_err_from_subroutine_);
    EXPECT_EQ((read<V, I>(a)), want);
    EXPECT_TRUE(b.is_null() && !b.ia.allocated() && !b.ja.allocated() && !b.val.allocated());
    EXPECT_EQ(csr_test::action(), kvl_act_ret_);
    const auto recs = kvl_test::pop_error_records();
    if (move) {
      ASSERT_EQ(recs.size(), 1u);
      EXPECT_EQ(recs[0].code, kvl_err_alloc_request_);
    } else {
      ASSERT_GE(recs.size(), 2u);
      EXPECT_EQ(recs[0].code, kvl_err_from_subroutine_);
      EXPECT_EQ(recs[0].name, "to_coo");
      EXPECT_EQ(recs[0].text, "allocate_mnnz");
      EXPECT_EQ(recs.back().code, kvl_err_alloc_request_);
    }
  }
}

// A direct copy failing at its n-th allocation: the target freed, the source whole. Gives the
// code and the records for the caller's own checks.
template <class L, class M>
std::pair<int32_t, std::vector<kvl_test::ErrorRecord>> failed_direct_copy(const std::function<void(M&)>& fill,
                                                                          const Entries<value_of<M>>& want, bool to,
                                                                          int64_t n) {
  using V = value_of<M>;
  using I = index_of<M>;
  M a, b;
  fill(a);
  EXPECT_EQ((read<V, I>(a)), want);
  {  // b: 1 x 1 holding 7
    kvl::coo_sparse_mat<V, I> c;
    csr_test::load_coo<V, I>(c, 1, 1, {{1, 1, 7}}, kvl_row_major_, kvl_spmat_asb_);
    int32_t i0 = -1;
    b.cp_from_coo(c, i0);
    EXPECT_EQ(i0, 0);
  }
  int32_t info = -1;
  kvl::alloc_fault::arm(n);
  to ? a.cp_to_fmt(b, info) : b.cp_from_fmt(a, info);
  kvl::alloc_fault::disarm();
  EXPECT_NE(info, 0);
  EXPECT_TRUE(b.is_null() && b.m == 0 && b.n == 0 && !L::ptr(b).allocated() && !L::idx(b).allocated() &&
              !b.val.allocated());
  EXPECT_EQ((read<V, I>(a)), want);
  return {info, kvl_test::pop_error_records()};
}

// The second step of a conversion through a temporary COO failing: mv_to_fmt into a TFMT
// whose mv_from_coo fails gives the matrix back; mv_from_fmt whose own first allocation fails
// gives it back to the source. Returns the latter's code.
template <class L, class M>
int32_t failing_second_steps(const std::function<void(M&)>& fill, const Entries<value_of<M>>& want) {
  using V = value_of<M>;
  using I = index_of<M>;
  int32_t info = -1;
  {
    M a;
    fill(a);
    EXPECT_EQ((read<V, I>(a)), want);
    kvl_test::tfmt<V, I> t;
    kvl_test::fmt_control().fail = {{"mv_from_coo", kvl_err_internal_error_}};
    a.mv_to_fmt(t, info);
    kvl_test::fmt_control().fail.clear();
    EXPECT_EQ(info, kvl_err_internal_error_);
    EXPECT_EQ((read<V, I>(a)), want);
    EXPECT_EQ(L::fault(a), "");
    kvl_test::expect_error_records({{kvl_err_internal_error_, "tfmt_mv_from_coo", "", {}}});
  }
  kvl_test::tfmt<V, I> t;
  {  // t filled from a's row-sorted copy into COO
    M a;
    fill(a);
    kvl::coo_sparse_mat<V, I> c;
    a.cp_to_coo(c, info);
    t.cp_from_coo(c, info);
    EXPECT_EQ(info, 0);
  }
  M a;
  kvl::alloc_fault::arm(0);
  a.mv_from_fmt(t, info);
  kvl::alloc_fault::disarm();
  EXPECT_NE(info, 0);
  EXPECT_EQ((read<V, I>(t)), want);
  EXPECT_TRUE(a.is_null());
  kvl_test::pop_error_records();
  return info;
}

// The defaults of the base class that work through the conversions: to the other index width
// and back, and clone; both hold a's entries (want, when given).
template <class L, class M, class Other>
void width_and_clone(const std::function<void(M&)>& fill,
                     const std::optional<Entries<value_of<M>>>& want = {}) {
  using V = value_of<M>;
  using I = index_of<M>;
  int32_t info = -1;
  {
    M a, c;
    fill(a);
    if (want) {
      EXPECT_EQ(L::entries(a), *want);
    }
    Other o;
    if constexpr (std::is_same_v<I, int64_t>) {
      a.cp_to_ifmt(o, info);
      EXPECT_EQ(info, 0);
      c.cp_from_ifmt(o, info);
    } else {
      a.cp_to_lfmt(o, info);
      EXPECT_EQ(info, 0);
      c.cp_from_lfmt(o, info);
    }
    EXPECT_EQ(info, 0);
    EXPECT_EQ(L::fault(o), "");
    EXPECT_EQ(L::entries(c), L::entries(a));
  }
  {
    M a;
    fill(a);
    std::unique_ptr<kvl::base_mat<V, I>> h;
    a.clone(h, info);
    EXPECT_EQ(info, 0);
    ASSERT_TRUE(h && typeid(*h) == typeid(M));
    EXPECT_EQ(L::entries(static_cast<M&>(*h)), L::entries(a));
  }
}

// The transpose in place of the 2 x 3 (rows as lines) matrix {(1, 1), (1, 3), (2, 2)}: 3 x 2,
// in the layout's order, sound.
template <class L, class M>
void transpose_in_place(const std::function<void(M&, int64_t, int64_t, const std::vector<T3>&)>& build) {
  using V = value_of<M>;
  M a;
  build(a, 2, 3, {{1, 1, 1}, {1, 3, 2}, {2, 2, 3}});
  a.transp_1mat();
  EXPECT_EQ(a.m, 3);
  EXPECT_EQ(a.n, 2);
  EXPECT_EQ(a.get_fmt(), L::fmt);
  Entries<V> want = list<V>(std::vector<T3>{{1, 1, 1}, {2, 2, 3}, {3, 1, 2}});
  // Ordered by lines, then indices.
  std::stable_sort(want.begin(), want.end(), [](const auto& x, const auto& y) {
    const T3 p = L::at({std::get<0>(x), std::get<1>(x), 0}), q = L::at({std::get<0>(y), std::get<1>(y), 0});
    return std::tie(p.i, p.j) < std::tie(q.i, q.j);
  });
  EXPECT_EQ(L::entries(a), want);
  EXPECT_EQ(L::fault(a), "");
}

// allocate_mnnz over a filled matrix (by fill): an empty build matrix of m x n with room for
// cap, its pointers n_lines + 1 zeros, the policy back to adding, triangle and unit cleared,
// the other flags kept.
struct AllocCase {
  int64_t m, n;
  std::optional<int64_t> nz;
  int64_t cap;
};
template <class L, class M>
void allocate_gives_empty_build(const std::function<void(M&)>& fill, const std::vector<AllocCase>& cases) {
  using I = index_of<M>;
  for (const AllocCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.m) + " x " + std::to_string(c.n));
    M a;
    fill(a);
    a.duplicate = kvl_dupl_ovwrt_;
    a.symmetric = a.upper = a.sorted = a.repeatable_updates = a.triangle = a.unitd = true;
    std::optional<I> nz;
    if (c.nz) nz = static_cast<I>(*c.nz);
    a.allocate_mnnz(static_cast<I>(c.m), static_cast<I>(c.n), nz);
    EXPECT_EQ(a.get_size(), c.cap);
    EXPECT_EQ(csr_test::len(L::idx(a)), c.cap);
    EXPECT_EQ(csr_test::len(a.val), c.cap);
    EXPECT_EQ(csr_test::ints(L::ptr(a)), std::vector<int64_t>(static_cast<int64_t>(L::lines(a)) + 1, 0));
    EXPECT_TRUE(a.is_bld());
    EXPECT_EQ(a.get_nrows(), c.m);
    EXPECT_EQ(a.get_ncols(), c.n);
    EXPECT_EQ(a.duplicate, kvl_dupl_add_);
    EXPECT_FALSE(a.triangle || a.unitd);
    EXPECT_TRUE(a.symmetric && a.upper && a.sorted && a.repeatable_updates);
    EXPECT_EQ(a.get_nzeros(), -1);
    EXPECT_EQ(L::nz_line(a, 1), 0);
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// reallocate_nz failing at each of its three allocations (with pointers longer than
// n_lines + 1, cut back): 4000 under the member's name over the room's record, the entries
// (nz of them) kept.
template <class L, class M>
void reallocation_faults(const std::function<void(M&)>& fill, const std::string& prefix, int64_t nz,
                         int64_t ptr_len) {
  for (int64_t k = 0; k < 3; ++k) {  // idx, val, ptr
    SCOPED_TRACE("reallocation " + std::to_string(k + 1));
    M a;
    fill(a);
    int32_t st = 0;
    kvl_realloc(ptr_len, L::ptr(a), st);  // longer than n_lines + 1: cut back
    kvl::alloc_fault::arm(k);
    a.reallocate_nz(40);
    kvl::alloc_fault::disarm();
    const auto recs = kvl_test::pop_error_records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].code, kvl_err_alloc_dealloc_);
    EXPECT_EQ(recs[0].name, prefix + "_" + L::tag + "_reallocate_nz");
    EXPECT_EQ(recs[1].code, kvl_err_alloc_request_);
    EXPECT_EQ(a.get_nzeros(), nz);
  }
}

// reallocate_nz of a new object gives room for one; of 10 entries in 5 lines of 10 indices
// (two a line), with pointers of n_lines + 1 or longer, never cuts them: room for 100, or
// 10 when asked for 3.
template <class L, class M>
void reallocate_never_cuts(const std::function<void(M&, int64_t, int64_t, const std::vector<T3>&)>& build) {
  using I = index_of<M>;
  M fresh;
  fresh.reallocate_nz(0);
  EXPECT_EQ(fresh.get_size(), 1);
  EXPECT_EQ(fresh.get_nzeros(), 0);
  std::vector<T3> t;
  for (int k = 1; k <= 10; ++k) t.push_back({(k + 1) / 2, k, double(k)});
  const auto [nr, nc] = L::dims(5, 10);
  for (const bool long_ptr : {false, true}) {
    for (const int64_t nz : {100, 3}) {
      SCOPED_TRACE(std::to_string(nz) + (long_ptr ? ", long pointers" : ""));
      M a;
      build(a, nr, nc, placed<L>(t));
      int32_t st = 0;
      if (long_ptr) kvl_realloc(int64_t{9}, L::ptr(a), st);
      const auto before = L::entries(a);
      a.reallocate_nz(static_cast<I>(nz));
      EXPECT_EQ(a.get_size(), nz == 100 ? 100 : 10);
      EXPECT_EQ(csr_test::len(L::idx(a)), nz == 100 ? 100 : 10);
      EXPECT_EQ(csr_test::len(a.val), nz == 100 ? 100 : 10);
      EXPECT_EQ(csr_test::ints(L::ptr(a)), (std::vector<int64_t>{1, 3, 5, 7, 9, 11}));
      EXPECT_EQ(L::entries(a), before);
    }
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// reinit of an assembled matrix (filled by fill, with room for slots values): update state;
// the values zeroed (the spare slots too) unless asked to keep them, the pattern kept; in
// the update state or the build state it changes nothing and says nothing (the action kept);
// a null matrix is refused.
template <class L, class M>
void reinit_opens_assembled(const std::function<void(M&)>& fill, int64_t slots) {
  using V = value_of<M>;
  M a;
  fill(a);
  a.val[slots - 1] = V(5);  // a spare slot
  M keep(a);
  keep.reinit(false);
  EXPECT_TRUE(keep.is_upd());
  EXPECT_EQ(L::entries(keep), L::entries(a));
  const auto pattern = csr_test::ints(L::ptr(a)), indices = csr_test::ints(L::idx(a));
  a.reinit();
  EXPECT_TRUE(a.is_upd());
  EXPECT_EQ(csr_test::first(a.val, slots), std::vector<V>(slots, V(0)));
  EXPECT_EQ(csr_test::ints(L::ptr(a)), pattern);
  EXPECT_EQ(csr_test::ints(L::idx(a)), indices);
  for (M* x : {&a, &keep}) {
    x->val[0] = V(3);
    kvl_set_erraction(kvl_act_print_);
    x->reinit();  // update state: nothing changes
    EXPECT_EQ(x->val[0], V(3));
    EXPECT_EQ(csr_test::action(), kvl_act_print_);
    kvl_set_erraction(kvl_act_ret_);
  }
  M b;
  b.allocate_mnnz(2, 2);
  kvl_set_erraction(kvl_act_print_);
  b.reinit();
  EXPECT_EQ(csr_test::action(), kvl_act_print_);
  kvl_set_erraction(kvl_act_ret_);
  EXPECT_TRUE(b.is_bld());
  EXPECT_EQ(kvl_get_numerr(), 0);
  M n;
  n.reinit();
  kvl_test::expect_error_records({{kvl_err_invalid_mat_state_, "reinit", "", {}}});
  EXPECT_TRUE(n.is_null());
}

// mold from a (filled by fill): a new null object of the plain class in the holder, whatever
// it held (a filled COO is freed, once); a holder owning a itself; no memory for the new
// object: 4000 "<tag>_mold", the holder as it was.
template <class V, class I>
struct counted_coo : kvl::coo_sparse_mat<V, I> {
  int* frees = nullptr;
  void free() override {
    ++*frees;
    kvl::coo_sparse_mat<V, I>::free();
  }
};
template <class L, class M, class Plain = M>
void mold_puts_new_null(const std::function<void(M&)>& fill) {
  using V = value_of<M>;
  using I = index_of<M>;
  using Obj = kvl::base_mat<V, I>;
  M a;
  fill(a);
  std::unique_ptr<Obj> b;
  int32_t info = -1;
  a.mold(b, info);
  ASSERT_EQ(info, 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(typeid(*b), typeid(Plain));
  EXPECT_TRUE(b->is_null());
  EXPECT_EQ(b->get_size(), -1);

  int frees = 0;
  auto* held = new counted_coo<V, I>();
  held->frees = &frees;
  csr_test::load_coo<V, I>(*held, 2, 2, {{1, 1, 1}}, kvl_row_major_);
  b.reset(held);
  a.mold(b, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(frees, 1);
  EXPECT_EQ(typeid(*b), typeid(Plain));
  EXPECT_TRUE(b->is_null());

  std::unique_ptr<Obj> own(new M(a));
  static_cast<M&>(*own).mold(own, info);
  EXPECT_EQ(info, 0);
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->is_null());
  EXPECT_EQ(own->get_fmt(), std::string(L::fmt));

  b.reset(new M(a));
  kvl::alloc_fault::arm(0);
  a.mold(b, info);
  EXPECT_EQ(info, kvl_err_alloc_dealloc_);
  kvl_test::expect_error_records({{kvl_err_alloc_dealloc_, std::string(L::tag) + "_mold", "", {}}});
  ASSERT_TRUE(b && typeid(*b) == typeid(M));
  EXPECT_EQ(L::entries(static_cast<M&>(*b)), L::entries(a));
}

}  // namespace lines_test
