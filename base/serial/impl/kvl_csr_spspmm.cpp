// The CSR sparse-times-sparse product: the checks, the result's storage and marks; the rows by
// Gustavson's worker (kvl_line_spmm.hpp) with A's rows as the outer lines.
#include <algorithm>
#include <complex>
#include <cstdint>
#include <limits>
#include <utility>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_csr_products.hpp"
#include "korvel/base/serial/impl/kvl_csr_reach.hpp"
#include "korvel/base/serial/kvl_line_spmm.hpp"

namespace kvl {

// The product is built in a local matrix r and moved into c only once it is complete, which lets c
// be one of the factors. Both factors are synchronised to the host, their sizes and views checked,
// r allocated and then filled by the worker. Each failure exit leaves c empty, even when c is
// itself a or b.
template <class V, sparse_index I>
void csr_spspmm(const csr_sparse_mat<V, I>& a, const csr_sparse_mat<V, I>& b, csr_sparse_mat<V, I>& c,
                int32_t& info) {
  using csr = csr_sparse_mat<V, I>;
  // A result that is a factor is replaced only at the end.
  if (&c != &a && &c != &b) c = csr{};
  kvl_err_scope scope("kvl_csrspspmm");
  info = 0;
  if (a.is_dev()) const_cast<csr&>(a).sync();
  if (b.is_dev()) const_cast<csr&>(b).sync();
  const I ma = a.get_nrows(), na = a.get_ncols(), mb = b.get_nrows(), nb = b.get_ncols();
  if (na != mb) {
    kvl::io::write_line(kvl_err_unit, (kvl::fmt::FreeLine() << "Mismatch in SPSPMM: " << ma << na << mb << nb).str());
    info = scope.fail(kvl_err_invalid_matrix_sizes_);
    c = csr{};
    return;
  }
  // The views are taken after the syncs, so that they describe the host arrays as the worker will
  // read them.
  const csr_view<V, I> va = csr_rows(a), vb = csr_rows(b);
  if (!va.ok || !vb.ok) {
    info = scope.fail(kvl_err_invalid_mat_state_);
    c = csr{};
    return;
  }
  const int64_t estimate = std::min<int64_t>(2 * (va.nz + vb.nz), std::numeric_limits<I>::max());
  csr r;
  r.csr::allocate_mnnz(ma, nb, static_cast<I>(estimate));
  // The allocation returns no code here, so success is read from the arrays; irp needs ma + 1
  // pointers.
  if (r.irp.size() < static_cast<int64_t>(ma) + 1 || !r.ja.allocated() || !r.val.allocated()) {
    info = scope.fail_from("allocate_mnnz");
    c = csr{};
    return;
  }
  info = line_spmm::gustavson(va, vb, r.irp, r.ja, r.val);
  if (info != 0) {
    // The growth's record stands alone, as the memory helper left it.
    c = csr{};
    return;
  }
  r.set_asb();
  r.set_host();
  // The move comes last because va or vb may point into c's own arrays until the worker is done.
  c = std::move(r);
}

#define KVL_CSR_SPSPMM_INSTANTIATE(L, V)                                                                      \
  template void csr_spspmm<V, int32_t>(const csr_sparse_mat<V, int32_t>&, const csr_sparse_mat<V, int32_t>&,  \
                                       csr_sparse_mat<V, int32_t>&, int32_t&);                                \
  template void csr_spspmm<V, int64_t>(const csr_sparse_mat<V, int64_t>&, const csr_sparse_mat<V, int64_t>&,  \
                                       csr_sparse_mat<V, int64_t>&, int32_t&);
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_SPSPMM_INSTANTIATE)
#undef KVL_CSR_SPSPMM_INSTANTIATE

}  // namespace kvl
