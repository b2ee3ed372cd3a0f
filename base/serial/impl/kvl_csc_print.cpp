// CSC Matrix Market printing: the shared frame (kvl_mm_print.hpp) over the columns of the view,
// the column of each run of icp and the row of each entry; nothing when the pointers do not
// describe the arrays.
#include <complex>
#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csc_reach.hpp"
#include "korvel/base/serial/impl/kvl_mm_print.hpp"

namespace kvl {

template <class V, sparse_index I>
void csc_sparse_mat<V, I>::print(int32_t iout, opt_index_span<int64_t> iv, std::optional<std::string_view> head,
                                 opt_index_span<int64_t> ivr, opt_index_span<int64_t> ivc) const {
  mm_print::print<V, I>(*this, iout, iv, head, ivr, ivc, [this] {
    const csr_view<V, I> v = csc_cols(*this);
    const entry_lines::lines<I, false> cols{v.ptr, v.idx, v.ok ? v.nlines : I(0), v.nz};
    return mm_print::entries<I, entry_lines::lines<I, false>, V>{static_cast<I>(v.nz), cols, v.val};
  });
}

#define KVL_CSC_PRINT_INSTANTIATE(L, V)                                                                       \
  template void csc_sparse_mat<V, int32_t>::print(int32_t, opt_index_span<int64_t>,                          \
                                                  std::optional<std::string_view>, opt_index_span<int64_t>, \
                                                  opt_index_span<int64_t>) const;                            \
  template void csc_sparse_mat<V, int64_t>::print(int32_t, opt_index_span<int64_t>,                          \
                                                  std::optional<std::string_view>, opt_index_span<int64_t>, \
                                                  opt_index_span<int64_t>) const;
KVL_FOR_EACH_VALUE_TYPE(KVL_CSC_PRINT_INSTANTIATE)
#undef KVL_CSC_PRINT_INSTANTIATE

}  // namespace kvl
