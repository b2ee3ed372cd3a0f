// The default multivector storage is neither set by the environment's start-up nor cleared by
// its exit: a class registered before kvl_init_mpik is still registered after kvl_exit_mpik.
// Own main, since the test spans the start and the end of the environment.
#include <mpi.h>

#include <complex>
#include <cstdint>
#include <cstdio>
#include <typeinfo>

#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/serial/kvl_multivect.hpp"

namespace {

template <class T>
struct other_multivect : kvl::base_multivect<T> {
  using holder = typename kvl::base_multivect<T>::holder;
  holder make_empty() const override { return holder(new other_multivect); }
  holder clone() const override { return holder(new other_multivect(*this)); }
};

template <class T>
bool registered_other() {
  return typeid(kvl::multivect_defaults<T>::get()) == typeid(other_multivect<T>);
}

bool all_other() {
  return registered_other<int32_t>() && registered_other<int64_t>() && registered_other<float>() &&
         registered_other<double>() && registered_other<std::complex<float>>() &&
         registered_other<std::complex<double>>();
}

}  // namespace

int main() {
  kvl_i_set_multivect_default(other_multivect<int32_t>());
  kvl_l_set_multivect_default(other_multivect<int64_t>());
  kvl_s_set_multivect_default(other_multivect<float>());
  kvl_d_set_multivect_default(other_multivect<double>());
  kvl_c_set_multivect_default(other_multivect<std::complex<float>>());
  kvl_z_set_multivect_default(other_multivect<std::complex<double>>());
  kvl_ctxt_type ctxt;
  kvl_init_mpik(ctxt);
  int32_t iam = -1, np = -1;
  kvl_info_mpik(ctxt, iam, np);
  int failed = 0;
  if (!all_other()) {
    std::fprintf(stderr, "process %d: the start-up replaced a multivector default\n", iam);
    failed = 1;
  }
  // A build after the start-up uses the registered class.
  kvl_d_multivect_type x;
  x.bld_n(3, 2);
  if (!x.v || typeid(*x.v) != typeid(other_multivect<double>)) {
    std::fprintf(stderr, "process %d: bld_n did not use the registered class\n", iam);
    failed = 1;
  }
  int any = 0;
  MPI_Allreduce(&failed, &any, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  kvl_exit_mpik(ctxt);
  if (!all_other()) {
    std::fprintf(stderr, "process %d: the exit released a multivector default\n", iam);
    any = 1;
  }
  if (any == 0 && iam == 0) std::printf("multivector defaults kept across start-up and exit\n");
  return any;
}
