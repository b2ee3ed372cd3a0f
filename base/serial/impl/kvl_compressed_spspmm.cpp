// The sparse-times-sparse products of compressed storage, one routine for CSR and CSC: the
// checks, the result's storage and marks; the lines by Gustavson's worker (kvl_line_spmm.hpp),
// the outer lines from the factor whose lines are the result's (CSR: A's rows; CSC: B's
// columns).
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
#include "korvel/base/modules/serial/kvl_csc_products.hpp"
#include "korvel/base/modules/serial/kvl_csr_products.hpp"
#include "korvel/base/serial/impl/kvl_compressed_layout.hpp"
#include "korvel/base/serial/kvl_line_spmm.hpp"

namespace kvl {

namespace {

// A format's product: its record name, its layout, and whether the result's lines are the
// left factor's.
struct csr_product {
  static constexpr char name[] = "kvl_csrspspmm";
  using layout = compressed::csr_layout;
  static constexpr bool lines_of_left = true;
};
struct csc_product {
  static constexpr char name[] = "kvl_cscspspmm";
  using layout = compressed::csc_layout;
  static constexpr bool lines_of_left = false;
};

template <class F, class Mat>
void spspmm(const Mat& a, const Mat& b, Mat& c, int32_t& info) {
  using L = typename F::layout;
  using I = typename Mat::index_type;
  // A result that is a factor is replaced only at the end.
  if (&c != &a && &c != &b) c = Mat{};
  kvl_err_scope scope(F::name);
  info = 0;
  if (a.is_dev()) const_cast<Mat&>(a).sync();
  if (b.is_dev()) const_cast<Mat&>(b).sync();
  const I ma = a.get_nrows(), na = a.get_ncols(), mb = b.get_nrows(), nb = b.get_ncols();
  if (na != mb) {
    kvl::io::write_line(kvl_err_unit, (kvl::fmt::FreeLine() << "Mismatch in SPSPMM: " << ma << na << mb << nb).str());
    info = scope.fail(kvl_err_invalid_matrix_sizes_);
    c = Mat{};
    return;
  }
  const auto va = compressed::lines_view<L>(a), vb = compressed::lines_view<L>(b);
  if (!va.ok || !vb.ok) {
    info = scope.fail(kvl_err_invalid_mat_state_);
    c = Mat{};
    return;
  }
  const int64_t estimate = std::min<int64_t>(2 * (va.nz + vb.nz), std::numeric_limits<I>::max());
  Mat r;
  r.Mat::allocate_mnnz(ma, nb, static_cast<I>(estimate));
  auto& ptr = L::ptr(r);
  auto& idx = L::idx(r);
  if (ptr.size() < static_cast<int64_t>(L::lines(r)) + 1 || !idx.allocated() || !r.val.allocated()) {
    info = scope.fail_from("allocate_mnnz");
    c = Mat{};
    return;
  }
  if constexpr (F::lines_of_left) {
    info = line_spmm::gustavson(va, vb, ptr, idx, r.val);
  } else {
    info = line_spmm::gustavson(vb, va, ptr, idx, r.val);
  }
  if (info != 0) {
    // The growth's record stands alone, as the memory helper left it.
    c = Mat{};
    return;
  }
  r.set_asb();
  r.set_host();
  c = std::move(r);
}

}  // namespace

template <class V, sparse_index I>
void csr_spspmm(const csr_sparse_mat<V, I>& a, const csr_sparse_mat<V, I>& b, csr_sparse_mat<V, I>& c,
                int32_t& info) {
  spspmm<csr_product>(a, b, c, info);
}

template <class V, sparse_index I>
void csc_spspmm(const csc_sparse_mat<V, I>& a, const csc_sparse_mat<V, I>& b, csc_sparse_mat<V, I>& c,
                int32_t& info) {
  spspmm<csc_product>(a, b, c, info);
}

#define KVL_SPSPMM_INSTANTIATE_FMT(F, V, I) \
  template void F##_spspmm<V, I>(const F##_sparse_mat<V, I>&, const F##_sparse_mat<V, I>&, F##_sparse_mat<V, I>&, int32_t&);
#define KVL_SPSPMM_INSTANTIATE(L, V)              \
  KVL_SPSPMM_INSTANTIATE_FMT(csr, V, int32_t)     \
  KVL_SPSPMM_INSTANTIATE_FMT(csr, V, int64_t)     \
  KVL_SPSPMM_INSTANTIATE_FMT(csc, V, int32_t)     \
  KVL_SPSPMM_INSTANTIATE_FMT(csc, V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_SPSPMM_INSTANTIATE)
#undef KVL_SPSPMM_INSTANTIATE
#undef KVL_SPSPMM_INSTANTIATE_FMT

}  // namespace kvl
