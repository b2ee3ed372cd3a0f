// The per-member procedures of the sparse classes run the body their name gives (the header's,
// the value-typed default, the COO class's), whatever the object's dynamic class overrides,
// with the arguments in their places.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "korvel/base/modules/serial/kvl_base_mat_names.hpp"
#include "korvel/base/modules/serial/kvl_base_sparse_names.hpp"
#include "korvel/base/modules/serial/kvl_coo_storage.hpp"
#include "tests/base/modules/serial/coo_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"
#include "tests/support/kvl_test_formats.hpp"

namespace {

using kvl_test::fmt_control;

struct Names : kvl_test::ErrorStateTest {
  void SetUp() override {
    kvl_test::ErrorStateTest::SetUp();
    fmt_control().reset();
  }
  void TearDown() override {
    fmt_control().reset();
    kvl_test::ErrorStateTest::TearDown();
  }
};

// The header transposes touch the header alone (the COO transpose also exchanges the index
// arrays); the header's storage defaults report the missing override even on a COO object.
TEST_F(Names, HeaderNamesRunTheHeaderBodies) {
  kvl_ld_coo_sparse_mat c;
  coo_test::load<double, int64_t>(c, 2, 3, {{1, 3, 5.0}});
  c.set_sorted();
  kvl_lbase_transp_1mat(c);
  EXPECT_EQ(kvl_lbase_get_nrows(c), 3);
  EXPECT_EQ(kvl_lbase_get_ncols(c), 2);
  EXPECT_FALSE(kvl_lbase_is_sorted(c));
  EXPECT_EQ(c.ia[0], 1);  // the arrays stay where they were
  EXPECT_EQ(c.ja[0], 3);
  kvl_ld_coo_transp_1mat(c);
  EXPECT_EQ(c.ia[0], 3);
  EXPECT_EQ(c.m, 2);

  kvl_d_coo_sparse_mat d;
  coo_test::load<double, int32_t>(d, 4, 4, {{1, 1, 1.0}, {2, 2, 2.0}});
  EXPECT_EQ(kvl_d_coo_get_nzeros(d), 2);
  EXPECT_EQ(kvl_base_get_nzeros(d), -1);
  kvl_test::expect_error_records({{700, "base_get_nzeros", "COO"}});
  kvl_base_set_nrows(d, 7);
  kvl_base_set_unit(d);
  kvl_base_set_dupl(d, kvl_dupl_ovwrt_);
  EXPECT_EQ(d.m, 7);
  EXPECT_TRUE(kvl_base_is_unit(d));
  EXPECT_EQ(kvl_base_get_dupl(d), kvl_dupl_ovwrt_);
  EXPECT_FALSE(kvl_base_mat_is_dev(d));
  kvl_lbase_set_inrows(c, -2);
  EXPECT_EQ(kvl_lbase_get_nrows(c), -2);
}

// Named defaults of the value-typed class on a format that overrides the same operation: the
// default's own route is taken (cp_to_fmt and mv_to_coo through the format's cp_to_coo).
TEST_F(Names, ValueTypedNamesRunTheDefaults) {
  using V = std::complex<float>;
  kvl_test::tfmt<V, int64_t> t;
  kvl_test::load(t, 2, 2, std::vector<kvl_test::triplet<V, int64_t>>{{1, 1, V(1, 0)}, {2, 1, V(3, 0)}});
  kvl_test::tfmt<V, int64_t> u;
  int32_t info = -1;
  kvl_lc_base_cp_to_fmt(t, u, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(fmt_control().count("TFMT.cp_to_fmt"), 0);
  EXPECT_EQ(fmt_control().count("TFMT.cp_to_coo"), 1);
  EXPECT_EQ(kvl_lc_base_csnm1(u), 4.0f);

  kvl_lc_coo_sparse_mat c;
  fmt_control().calls.clear();
  kvl_lc_base_mv_to_coo(t, c, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(fmt_control().count("TFMT.mv_to_coo"), 0);
  EXPECT_EQ(fmt_control().count("TFMT.cp_to_coo"), 1);
  EXPECT_EQ(fmt_control().count("TFMT.free"), 1);
  EXPECT_EQ(c.nnz, 2);

  // The width partner: a 4-byte COO copied into the 8-byte one through the default.
  kvl_c_coo_sparse_mat n;
  coo_test::load<V, int32_t>(n, 3, 3, {{3, 2, V(0, 2)}});
  kvl_c_fix_coo(n, info);
  kvl_lc_coo_sparse_mat w;
  kvl_c_base_mv_to_lcoo(n, w, info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(n.is_null());
  ASSERT_EQ(w.nnz, 1);
  EXPECT_EQ(w.ia[0], 3);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

// The COO storage procedures take the sizes where the class operations do.
TEST_F(Names, CooStorageNamesMapTheirArguments) {
  kvl_z_coo_sparse_mat a;
  kvl_z_coo_allocate_mnnz(3, 5, a, 4);
  EXPECT_EQ(kvl_z_coo_get_size(a), 4);
  EXPECT_EQ(a.get_nrows(), 3);
  EXPECT_EQ(a.get_ncols(), 5);
  EXPECT_TRUE(a.is_bld());
  const std::vector<int32_t> ia{2, 1, 2}, ja{1, 5, 2};
  const std::vector<std::complex<double>> val{{1, 0}, {2, 0}, {3, 0}};
  int32_t info = -1;
  kvl_z_coo_csput_a(3, ia, ja, val, a, 1, 3, 1, 5, info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(kvl_z_coo_get_nz_row(a, 2), 2);
  kvl_z_coo_reallocate_nz(a, 9);
  EXPECT_EQ(kvl_z_coo_get_size(a), 9);
  kvl_z_coo_trim(a);
  EXPECT_EQ(kvl_z_coo_get_size(a), 3);
  kvl_z_coo_set_nzeros(a, 2);
  EXPECT_EQ(kvl_z_coo_get_nzeros(a), 2);
  kvl_z_coo_set_sort_status(a, kvl_col_major_);
  EXPECT_TRUE(kvl_z_coo_is_by_cols(a));
  EXPECT_EQ(kvl_z_coo_get_fmt(a), "COO  ");

  kvl_ls_coo_sparse_mat l;
  kvl_ls_coo_allocate_mnnz(int64_t{1} << 33, 2, l, 1);
  EXPECT_EQ(l.get_nrows(), int64_t{1} << 33);
  kvl_ls_coo_lset_nzeros(l, int64_t{1} << 32);
  EXPECT_EQ(l.nnz, int64_t{1} << 32);
  kvl_ls_coo_free(l);
  EXPECT_EQ(kvl_ls_coo_get_size(l), -1);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

}  // namespace
