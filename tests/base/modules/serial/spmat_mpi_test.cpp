// Start-up and exit of the parallel environment fill and empty the default matrix storage of
// the four 4-byte members and leave the 8-byte slots alone. Own main: classes are registered
// before kvl_init_mpik, and again before kvl_exit_mpik.
#include <gtest/gtest.h>
#include <mpi.h>

#include <complex>
#include <cstdint>
#include <cstdio>
#include <typeinfo>

#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/serial/kvl_mat_defaults.hpp"
#include "tests/support/kvl_test_formats.hpp"
#include "tests/support/kvl_test_mpi_run.hpp"

namespace {

// Drives one start-up and one exit of the parallel environment around the tests, then checks what
// the exit left behind. The tests see the state after start-up; the checks after the exit cannot
// be tests, as the test run is over by then, so they print to stderr and set the return value. The
// order in main matters: register, start up, test, register again, exit, check.
kvl_ctxt_type ctxt;

template <class V, class I>
using tf = kvl_test::tfmt<V, I>;

// A COO class that counts its destructions.
template <class V>
struct counted : kvl::sparse_format<counted<V>, kvl::coo_sparse_mat<V, int32_t>> {
  // Each value type has its own counter, and temporaries count too.
  static inline int destroyed = 0;
  counted() = default;
  counted(const counted&) = default;
  ~counted() override { ++destroyed; }
};

// Compares the dynamic type exactly, so an object of a derived class does not match.
template <class T>
bool is(const kvl::header_core<int32_t>& x) {
  return typeid(x) == typeid(T);
}
template <class T>
bool is(const kvl::header_core<int64_t>& x) {
  return typeid(x) == typeid(T);
}

void register_4(bool counting) {
  if (counting) {
    kvl_s_set_mat_default(counted<float>());
    kvl_d_set_mat_default(counted<double>());
    kvl_c_set_mat_default(counted<std::complex<float>>());
    kvl_z_set_mat_default(counted<std::complex<double>>());
  } else {
    kvl_s_set_mat_default(tf<float, int32_t>());
    kvl_d_set_mat_default(tf<double, int32_t>());
    kvl_c_set_mat_default(tf<std::complex<float>, int32_t>());
    kvl_z_set_mat_default(tf<std::complex<double>, int32_t>());
  }
}

int counted_destroyed() {
  return counted<float>::destroyed + counted<double>::destroyed + counted<std::complex<float>>::destroyed +
         counted<std::complex<double>>::destroyed;
}

bool csr_in_4() {
  return is<kvl::csr_class<float, int32_t>>(kvl_s_get_base_mat_default()) &&
         is<kvl::csr_class<double, int32_t>>(kvl_d_get_base_mat_default()) &&
         is<kvl::csr_class<std::complex<float>, int32_t>>(kvl_c_get_base_mat_default()) &&
         is<kvl::csr_class<std::complex<double>, int32_t>>(kvl_z_get_base_mat_default());
}

// Address of the object in the one 8-byte slot that is only read, not registered; an unchanged
// address shows that the slot was not refilled.
const kvl::base_mat<float, int64_t>* lazy_ls = nullptr;

bool eight_untouched() {
  return is<tf<double, int64_t>>(kvl_ld_get_base_mat_default()) &&
         is<tf<std::complex<double>, int64_t>>(kvl_lz_get_base_mat_default()) &&
         &kvl_ls_get_base_mat_default() == lazy_ls;
}

TEST(MatStartUp, ClassesRegisteredBeforeStartUpAreCsrAfterIt) {
  EXPECT_TRUE(csr_in_4());
  EXPECT_TRUE(kvl_d_get_base_mat_default().is_null());
  EXPECT_TRUE(eight_untouched());
}

}  // namespace

int main(int argc, char** argv) {
  register_4(false);
  kvl_ld_set_mat_default(tf<double, int64_t>());
  kvl_lz_set_mat_default(tf<std::complex<double>, int64_t>());
  lazy_ls = &kvl_ls_get_base_mat_default();
  kvl_init_mpik(ctxt);
  int32_t iam = -1, np = -1;
  kvl_info_mpik(ctxt, iam, np);
  int all = kvl_test::run_tests_on_every_process(argc, argv, iam);

  // The exit releases the four 4-byte objects and leaves the 8-byte ones.
  register_4(true);
  // Taken after registering, since the temporaries handed to the setters have already been
  // counted; the exit must then add exactly four.
  const int before_exit = counted_destroyed();
  kvl_exit_mpik(ctxt);
  if (counted_destroyed() != before_exit + 4) {
    std::fprintf(stderr, "process %d: the exit did not release the four registered objects\n", iam);
    all = 1;
  }
  if (!eight_untouched()) {
    std::fprintf(stderr, "process %d: the exit touched an 8-byte slot\n", iam);
    all = 1;
  }
  // Comes last because these gets fill the 4-byte slots again.
  if (!csr_in_4()) {
    std::fprintf(stderr, "process %d: a get after the exit did not register the CSR class\n", iam);
    all = 1;
  }
  return all;
}
