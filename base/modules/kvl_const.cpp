/*
 * Turns an optional MPI communicator into its Fortran handle, compares two such contexts, and
 * measures pointer distances as signed integers behind a C-linkage entry.
 */
#include "korvel/base/modules/kvl_const.hpp"

#include <cstdint>

void kvl_ctxt_type::get_i_ctxt(int32_t& ictxt, int32_t& info) const {
  if (ctxt) {
    ictxt = static_cast<int32_t>(MPI_Comm_c2f(*ctxt));
    info = 0;
  } else {
    ictxt = -1;
    info = kvl_err_mpi_error_;
  }
}

void kvl_get_i_ctxt(const kvl_ctxt_type& ctxt, int32_t& ictxt, int32_t& info) { ctxt.get_i_ctxt(ictxt, info); }

bool kvl_cmp_ctxt(const kvl_ctxt_type& ctxt1, const kvl_ctxt_type& ctxt2) {
  if (!ctxt1.ctxt && !ctxt2.ctxt) return true;
  if (ctxt1.ctxt.has_value() != ctxt2.ctxt.has_value()) return false;
  // Both hold a value here, so neither dereference is undefined.
  return *ctxt1.ctxt == *ctxt2.ctxt;
}

extern "C" void kvi_c_diffadd(const void* p1, const void* p2, int64_t* ret) {
  // Unsigned subtraction wraps by definition: p2 eight bytes below p1 gives 2^64 - 8, whose low 32
  // bits then sign-extend to -8.
  const uint64_t d = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p2)) -
                     static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p1));
  *ret = static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(d)));
}
