// ECSR over its four members: the list of non-empty rows, the conversions into the class (the
// CSR conversion, then the list, once), what a failing conversion or list leaves, mold, free,
// and the operations inherited from CSR that leave the list alone.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "tests/base/modules/serial/csr_test_support.hpp"
#include "tests/support/kvl_test_compressed.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace {

using csr_test::ints;
using csr_test::T3;

// An ECSR that counts its list computations.
template <class V>
struct counting : kvl::ecsr_sparse_mat<V> {
  int lists = 0;
  void cmp_nerwp(int32_t& info) override {
    ++lists;
    kvl::ecsr_sparse_mat<V>::cmp_nerwp(info);
  }
};

template <class V>
struct Ecsr : kvl_test::ErrorStateTest {
  using Mat = kvl::ecsr_sparse_mat<V>;
  using Csr = kvl::csr_sparse_mat<V, int32_t>;
  using Coo = kvl::coo_sparse_mat<V, int32_t>;
  using Obj = kvl::base_mat<V, int32_t>;
  void SetUp() override {
    kvl_test::ErrorStateTest::SetUp();
    kvl_test::fmt_control().reset();
  }
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl_test::fmt_control().reset();
    kvl_test::ErrorStateTest::TearDown();
  }
  static void coo_of(Coo& b, int64_t nr, int64_t nc, const std::vector<T3>& t, int32_t status = kvl_row_major_) {
    csr_test::load_coo<V, int32_t>(b, nr, nc, t, status, kvl_spmat_asb_);
  }
  // A 4 x 5 matrix with rows 1 and 3 holding entries.
  static std::vector<T3> sample() { return {{1, 2, 1}, {1, 5, 2}, {3, 1, 3}}; }
  // The list as (nnerws, nerwp), nerwp {-1} when absent.
  static std::vector<int64_t> list(const Mat& a) {
    std::vector<int64_t> l = {a.nnerws};
    for (int64_t x : ints(a.nerwp)) l.push_back(x);
    return l;
  }
  static std::vector<int64_t> sample_list() { return {2, 1, 3}; }
  // a (any ECSR class) holding the sample, its list computed.
  template <class E>
  static void sampled(E& a) {
    Coo b;
    coo_of(b, 4, 5, sample());
    int32_t info = -1;
    a.cp_from_coo(b, info);
    ASSERT_EQ(info, 0);
  }
};
using Values = ::testing::Types<float, double, std::complex<float>, std::complex<double>>;
TYPED_TEST_SUITE(Ecsr, Values);

TYPED_TEST(Ecsr, ListHoldsEveryRowWithStoredEntries) {
  using Mat = typename TestFixture::Mat;
  struct Case {
    const char* what;
    int64_t nr;
    std::vector<T3> t;
    std::vector<int64_t> want;  // nnerws, then nerwp
  };
  const std::vector<Case> cases = {
      {"rows 1 and 3 of 4", 4, TestFixture::sample(), {2, 1, 3}},
      {"rows 1 and 4 of 5", 5, {{1, 1, 1}, {4, 2, 1}, {4, 3, 1}}, {2, 1, 4}},
      {"a row of stored zeros", 3, {{2, 1, 0}, {2, 2, 0}, {3, 3, 1}}, {2, 2, 3}},
      {"every row", 3, {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}}, {3, 1, 2, 3}},
      {"no entries", 3, {}, {0}},
      {"no rows", 0, {}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mat a;
    typename TestFixture::Coo b;
    TestFixture::coo_of(b, c.nr, 5, c.t);
    int32_t info = -1;
    a.mv_from_coo(b, info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(TestFixture::list(a), c.want);
    EXPECT_TRUE(a.nerwp.allocated());
    // Recomputed from the pointers, whatever the list held.
    a.nnerws = 9;
    a.nerwp.deallocate();
    a.cmp_nerwp(info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(TestFixture::list(a), c.want);
  }
  // Pointers that describe no entries (allocate_mnnz leaves them all 0): no row listed.
  Mat a;
  a.allocate_mnnz(3, 3);
  int32_t info = -1;
  a.cmp_nerwp(info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(TestFixture::list(a), (std::vector<int64_t>{0}));
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// No room for a list of m rows: its 4025, nothing scanned or written, no list left.
TYPED_TEST(Ecsr, ListWithoutRoomIsEmpty) {
  using Mat = typename TestFixture::Mat;
  Mat a;
  TestFixture::sampled(a);
  int32_t info = -1;
  kvl::alloc_fault::arm(0);
  a.cmp_nerwp(info);
  kvl::alloc_fault::disarm();
  EXPECT_EQ(info, kvl_err_alloc_request_);
  EXPECT_EQ(a.nnerws, 0);
  EXPECT_FALSE(a.nerwp.allocated());
  const auto r = kvl_test::pop_error_records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, kvl_err_alloc_request_);
  EXPECT_EQ(r[0].ints[0], 4);
  EXPECT_EQ(r[0].text, "integer(kvl_mpk_)");
  EXPECT_EQ(kvl_test::csr_fault(a), "");
}

// Every conversion into the class gives the CSR conversion's arrays and the list, computed once
// through the virtual table.
TYPED_TEST(Ecsr, ConversionsGiveTheCsrAndTheListOnce) {
  using V = TypeParam;
  using Coo = typename TestFixture::Coo;
  using Csr = typename TestFixture::Csr;
  using Obj = typename TestFixture::Obj;
  Coo src;
  TestFixture::coo_of(src, 4, 5, TestFixture::sample());
  Csr ref;
  int32_t info = -1;
  ref.cp_from_coo(src, info);
  ASSERT_EQ(info, 0);
  const std::unique_ptr<Obj> tfmt = [&] {
    auto t = std::make_unique<kvl_test::tfmt<V, int32_t>>();
    kvl_test::load(*t, 4, 5, std::vector<kvl_test::triplet<V, int32_t>>{{1, 2, V(1)}, {1, 5, V(2)}, {3, 1, V(3)}});
    return t;
  }();
  struct Case {
    const char* what;
    std::function<int32_t(counting<V>&)> run;
  };
  const auto status = [](auto f) {
    return [f](counting<V>& a) {
      int32_t st = -1;
      f(a, st);
      return st;
    };
  };
  const std::vector<Case> cases = {
      {"cp_from_coo", status([&](counting<V>& a, int32_t& st) { a.cp_from_coo(src, st); })},
      {"mv_from_coo, unsorted", status([&](counting<V>& a, int32_t& st) {
         Coo b;
         TestFixture::coo_of(b, 4, 5, {{3, 1, 3}, {1, 5, 2}, {1, 2, 1}}, kvl_unsorted_);
         a.mv_from_coo(b, st);
         EXPECT_TRUE(b.is_null() && !b.ia.allocated() && !b.ja.allocated() && !b.val.allocated());
       })},
      {"cp_from_fmt, exact CSR", status([&](counting<V>& a, int32_t& st) { a.cp_from_fmt(ref, st); })},
      {"cp_from_fmt, TFMT", status([&](counting<V>& a, int32_t& st) { a.cp_from_fmt(*tfmt, st); })},
      {"mv_from_fmt, exact CSR", status([&](counting<V>& a, int32_t& st) {
         Csr c(ref);
         a.mv_from_fmt(c, st);
         EXPECT_TRUE(c.is_null() && !c.irp.allocated());
       })},
      {"mv_from_fmt, COO", status([&](counting<V>& a, int32_t& st) {
         Coo b(src);
         a.mv_from_fmt(b, st);
       })},
      {"CSR's cp_to_fmt", status([&](counting<V>& a, int32_t& st) { ref.cp_to_fmt(a, st); })},
      {"CSR's mv_to_fmt", status([&](counting<V>& a, int32_t& st) {
         Csr c(ref);
         c.mv_to_fmt(a, st);
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    counting<V> a;
    EXPECT_EQ(c.run(a), 0);
    EXPECT_EQ(a.lists, 1);
    EXPECT_EQ(a.get_fmt(), "ECSR ");
    EXPECT_EQ(TestFixture::list(a), TestFixture::sample_list());
    EXPECT_EQ(csr_test::entries(a), csr_test::entries(ref));
    EXPECT_EQ(csr_test::first(a.irp, 5), csr_test::first(ref.irp, 5));
    EXPECT_EQ(kvl_test::csr_fault(a), "");
    EXPECT_EQ(kvl_get_numerr(), 0);
  }
  // The move from COO hands the CSR conversion's arrays over whole.
  Coo b(src);
  const auto* ja = b.ja.data();
  typename TestFixture::Mat e;
  e.mv_from_coo(b, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(e.ja.data(), ja);
  EXPECT_EQ(ints(e.ja), ints(ref.ja));
  EXPECT_EQ(csr_test::first(e.val, 3), csr_test::first(ref.val, 3));
}

// A conversion that fails returns the CSR conversion's code and records, computes no list and
// leaves the one there was, whatever the CSR conversion did to the matrix; a list without room
// after a conversion that went through is the list's 4025.
TYPED_TEST(Ecsr, FailedConversionsKeepTheList) {
  using Coo = typename TestFixture::Coo;
  using Csr = typename TestFixture::Csr;
  struct Case {
    const char* what;
    bool sorted, move;
  };
  for (const Case& c : std::vector<Case>{{"cp_from_coo, unsorted", false, false},
                                         {"cp_from_coo, sorted", true, false},
                                         {"mv_from_coo, unsorted (fix)", false, true}}) {
    int64_t n = 0;
    for (;; ++n) {
      SCOPED_TRACE(std::string(c.what) + ", allocation " + std::to_string(n + 1));
      ASSERT_LT(n, 20);
      const auto run = [&](kvl::csr_sparse_mat<TypeParam, int32_t>& a, int32_t& info) {
        Coo b;
        TestFixture::coo_of(b, 3, 3, c.sorted ? std::vector<T3>{{1, 1, 1}, {3, 2, 2}} : std::vector<T3>{{3, 2, 2}, {1, 1, 1}},
                            c.sorted ? kvl_row_major_ : kvl_unsorted_);
        kvl::alloc_fault::arm(n);
        if (c.move)
          a.mv_from_coo(b, info);
        else
          a.cp_from_coo(b, info);
        kvl::alloc_fault::disarm();
      };
      // The same failure on a plain CSR, for its code and records.
      Csr plain;
      int32_t want = -1;
      run(plain, want);
      const auto plain_records = kvl_test::pop_error_records();
      counting<TypeParam> a;
      TestFixture::sampled(a);
      a.lists = 0;
      int32_t info = -1;
      run(a, info);
      if (want == 0 && info != 0) {
        // The conversion went through and the list failed: no room for m rows leaves no list;
        // a failed trim keeps the list in the longer array.
        EXPECT_EQ(info, kvl_err_alloc_request_);
        EXPECT_EQ(a.lists, 1);
        const bool none = a.nnerws == 0 && !a.nerwp.allocated();
        const bool long_list = a.nnerws == 2 && a.nerwp.size() == 3 &&
                               csr_test::first(a.nerwp, 2) == std::vector<int32_t>{1, 3};
        EXPECT_TRUE(none || long_list) << a.nnerws << " " << csr_test::len(a.nerwp);
        kvl_clean_errstack();
        continue;
      }
      EXPECT_EQ(info, want);
      const auto records = kvl_test::pop_error_records();
      ASSERT_EQ(records.size(), plain_records.size());
      for (std::size_t k = 0; k < records.size(); ++k) {
        EXPECT_EQ(records[k].code, plain_records[k].code);
        EXPECT_EQ(records[k].name, plain_records[k].name);
      }
      if (info == 0) {
        EXPECT_EQ(a.lists, 1);
        EXPECT_EQ(TestFixture::list(a), (std::vector<int64_t>{2, 1, 3}));
        break;
      }
      EXPECT_EQ(a.lists, 0);
      EXPECT_EQ(TestFixture::list(a), TestFixture::sample_list());
    }
    EXPECT_GT(n, 0) << c.what << ": no allocation failed";
  }
}

TYPED_TEST(Ecsr, MoldFreeAndTheInheritedStorageOperations) {
  using Mat = typename TestFixture::Mat;
  using Obj = typename TestFixture::Obj;
  Mat a;
  TestFixture::sampled(a);
  int32_t info = -1;
  // Storage management inherited from CSR leaves the list as it was.
  Mat c(a);
  EXPECT_EQ(TestFixture::list(c), TestFixture::sample_list());
  c.reallocate_nz(10);
  c.trim();
  c.reinit();
  c.allocate_mnnz(2, 2);
  EXPECT_EQ(TestFixture::list(c), TestFixture::sample_list());
  c.free();
  EXPECT_EQ(c.nnerws, 0);
  EXPECT_FALSE(c.nerwp.allocated());
  EXPECT_TRUE(c.is_null());

  std::unique_ptr<Obj> h = std::make_unique<typename TestFixture::Coo>();
  h->allocate_mnnz(3, 3);
  a.mold(h, info);
  EXPECT_EQ(info, 0);
  ASSERT_TRUE(h);
  EXPECT_EQ(typeid(*h), typeid(Mat));
  EXPECT_EQ(h->get_fmt(), "ECSR ");
  EXPECT_TRUE(h->is_null());
  const auto& e = static_cast<const Mat&>(*h);
  EXPECT_EQ(e.nnerws, 0);
  EXPECT_FALSE(e.nerwp.allocated() || e.irp.allocated() || e.ja.allocated() || e.val.allocated());
  // No memory for the new object: 4000 "ecsr_mold", the holder as it was.
  const Obj* held = h.get();
  kvl::alloc_fault::arm(0);
  a.mold(h, info);
  kvl::alloc_fault::disarm();
  EXPECT_EQ(info, kvl_err_alloc_dealloc_);
  kvl_test::expect_error_records({{kvl_err_alloc_dealloc_, "ecsr_mold", "", {}}});
  EXPECT_EQ(h.get(), held);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// The per-member procedures call the ECSR bodies.
TEST(EcsrNames, ProceduresCallTheBodies) {
  kvl_test::reset_error_state();
  kvl_d_coo_sparse_mat b;
  csr_test::load_coo<double, int32_t>(b, 3, 3, {{1, 1, 1}, {3, 3, 2}}, kvl_row_major_, kvl_spmat_asb_);
  kvl_d_ecsr_sparse_mat d;
  int32_t info = -1;
  kvl_d_cp_ecsr_from_coo(d, b, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(ints(d.nerwp), (std::vector<int64_t>{1, 3}));
  kvl_s_ecsr_sparse_mat s;
  kvl_s_coo_sparse_mat sb;
  csr_test::load_coo<float, int32_t>(sb, 2, 2, {{2, 1, 1}}, kvl_row_major_, kvl_spmat_asb_);
  kvl_s_mv_ecsr_from_coo(s, sb, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(ints(s.nerwp), (std::vector<int64_t>{2}));
  EXPECT_TRUE(sb.is_null());
  kvl_z_ecsr_sparse_mat z;
  kvl_z_csr_sparse_mat zc;
  kvl_z_coo_sparse_mat zb;
  csr_test::load_coo<std::complex<double>, int32_t>(zb, 2, 2, {{1, 2, 1}}, kvl_row_major_, kvl_spmat_asb_);
  zc.cp_from_coo(zb, info);
  kvl_z_cp_ecsr_from_fmt(z, zc, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(ints(z.nerwp), (std::vector<int64_t>{1}));
  kvl_c_ecsr_sparse_mat c;
  kvl_c_coo_sparse_mat cb;
  csr_test::load_coo<std::complex<float>, int32_t>(cb, 2, 2, {{2, 2, 1}}, kvl_row_major_, kvl_spmat_asb_);
  kvl_c_mv_ecsr_from_fmt(c, cb, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(ints(c.nerwp), (std::vector<int64_t>{2}));
  c.nerwp.deallocate();
  kvl_c_ecsr_cmp_nerwp(c, info);
  EXPECT_EQ(ints(c.nerwp), (std::vector<int64_t>{2}));
  std::unique_ptr<kvl_c_base_sparse_mat> h;
  kvl_c_ecsr_mold(c, h, info);
  EXPECT_TRUE(h && typeid(*h) == typeid(kvl_c_ecsr_sparse_mat));
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace
