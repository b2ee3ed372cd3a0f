// Start-up and exit of the parallel environment fill and empty the default vector storage of
// the six element types; the single- and double-precision road of the dot-product test.
// Own main: classes are registered before kvl_init_mpik, and again before kvl_exit_mpik.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cblas.h>

#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "tests/base/modules/serial/vect_test_support.hpp"
#include "tests/support/kvl_test_mpi_run.hpp"

namespace {

using namespace vc_test;

kvl_ctxt_type ctxt;

// An object of other_vect registered in every slot.
void register_others() {
  kvl_i_set_vect_default(other_vect<int32_t>());
  kvl_l_set_vect_default(other_vect<int64_t>());
  kvl_s_set_vect_default(other_vect<float>());
  kvl_d_set_vect_default(other_vect<double>());
  kvl_c_set_vect_default(other_vect<std::complex<float>>());
  kvl_z_set_vect_default(other_vect<std::complex<double>>());
}

int others_destroyed() {
  return other_vect<int32_t>::destroyed + other_vect<int64_t>::destroyed + other_vect<float>::destroyed +
         other_vect<double>::destroyed + other_vect<std::complex<float>>::destroyed +
         other_vect<std::complex<double>>::destroyed;
}

// Whether every slot holds an empty object of the plain class.
bool all_plain() {
  return typeid(kvl_i_get_base_vect_default()) == typeid(kvl_i_base_vect_type) &&
         typeid(kvl_l_get_base_vect_default()) == typeid(kvl_l_base_vect_type) &&
         typeid(kvl_s_get_base_vect_default()) == typeid(kvl_s_base_vect_type) &&
         typeid(kvl_d_get_base_vect_default()) == typeid(kvl_d_base_vect_type) &&
         typeid(kvl_c_get_base_vect_default()) == typeid(kvl_c_base_vect_type) &&
         typeid(kvl_z_get_base_vect_default()) == typeid(kvl_z_base_vect_type);
}

int destroyed_before_init = 0;

TEST(VectStartUp, ClassesRegisteredBeforeStartUpAreReplaced) {
  // The six registered objects were released (the arguments of the sets went before).
  EXPECT_EQ(others_destroyed(), destroyed_before_init + 6);
  EXPECT_TRUE(all_plain());
  EXPECT_EQ(kvl_c_get_base_vect_default().get_fmt(), "BASE ");
  EXPECT_FALSE(kvl_c_get_base_vect_default().v.allocated());
}

float blas_dot(int n, const float* x, const float* y) { return cblas_sdot(n, x, 1, y, 1); }
double blas_dot(int n, const double* x, const double* y) { return cblas_ddot(n, x, 1, y, 1); }

template <class T>
struct VectRoad : ::testing::Test {};
TYPED_TEST_SUITE(VectRoad, RealTypes);

TYPED_TEST(VectRoad, AllocateFillDotAndRelease) {
  using T = TypeParam;
  int32_t iam = -1, np = -1;
  kvl_info_mpik(ctxt, iam, np);
  const int32_t nl = 100000 / np;
  std::vector<T> a(nl), b(nl);
  for (int32_t i = 0; i < nl; ++i) {
    a[i] = static_cast<T>(0.37 * ((i + iam) % 97) - 11.0);
    b[i] = static_cast<T>(1.0 / (1 + (i % 13)));
  }
  kvl::vect<T> x, y;
  for (auto [c, src] : {std::pair{&x, &a}, std::pair{&y, &b}}) {
    int32_t info = -5;
    c->all(nl, info);
    ASSERT_EQ(info, 0);
    c->zero();
    c->set_dupl();
    c->set_remote_build(0);
    c->set_nrmv(0);
    EXPECT_FALSE(c->is_remote_build());
    EXPECT_EQ(c->get_nrows(), nl);
    c->bld_x(view(*src));
  }
  EXPECT_EQ(x.get_nrows(), nl);
  EXPECT_FALSE(x.is_dev());
  x.sync();
  y.sync();
  const T d = x.dot_v(nl, y);
  const T ref = blas_dot(nl, a.data(), b.data());
  EXPECT_EQ(std::memcmp(&d, &ref, sizeof(T)), 0) << d << " " << ref;
  for (auto* c : {&x, &y}) {
    int32_t info = -5;
    c->free(info);
    EXPECT_EQ(info, 0);
    EXPECT_FALSE(c->v);
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_others();
  destroyed_before_init = others_destroyed();
  kvl_init_mpik(ctxt);
  int32_t iam = -1, np = -1;
  kvl_info_mpik(ctxt, iam, np);
  int all = kvl_test::run_tests_on_every_process(argc, argv, iam);

  // Classes registered before the exit are gone after it.
  register_others();
  const int before_exit = others_destroyed();
  kvl_exit_mpik(ctxt);
  if (others_destroyed() != before_exit + 6) {
    std::fprintf(stderr, "process %d: the exit did not release the registered objects\n", iam);
    all = 1;
  }
  if (!all_plain()) {
    std::fprintf(stderr, "process %d: a get after the exit did not register the plain class\n", iam);
    all = 1;
  }
  return all;
}
