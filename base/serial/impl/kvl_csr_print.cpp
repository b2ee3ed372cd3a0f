// CSR Matrix Market printing: the shared frame (kvl_mm_print.hpp) over the rows of the view, the
// row of each run of irp and the column of each entry; nothing when the pointers do not
// describe the arrays.
#include <complex>
#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_csr_reach.hpp"
#include "korvel/base/serial/impl/kvl_mm_print.hpp"

namespace kvl {

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::print(int32_t iout, opt_index_span<int64_t> iv, std::optional<std::string_view> head,
                                 opt_index_span<int64_t> ivr, opt_index_span<int64_t> ivc) const {
  mm_print::print<V, I>(*this, iout, iv, head, ivr, ivc, [this] {
    const csr_view<V, I> v = csr_rows(*this);
    const entry_lines::lines<I, true> rows{v.ptr, v.idx, v.ok ? v.nlines : I(0), v.nz};
    return mm_print::entries<I, entry_lines::lines<I, true>, V>{static_cast<I>(v.nz), rows, v.val};
  });
}

#define KVL_CSR_PRINT_INSTANTIATE(L, V)                                                                       \
  template void csr_sparse_mat<V, int32_t>::print(int32_t, opt_index_span<int64_t>,                          \
                                                  std::optional<std::string_view>, opt_index_span<int64_t>, \
                                                  opt_index_span<int64_t>) const;                            \
  template void csr_sparse_mat<V, int64_t>::print(int32_t, opt_index_span<int64_t>,                          \
                                                  std::optional<std::string_view>, opt_index_span<int64_t>, \
                                                  opt_index_span<int64_t>) const;
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_PRINT_INSTANTIATE)
#undef KVL_CSR_PRINT_INSTANTIATE

}  // namespace kvl
