// COO Matrix Market printing: the shared frame (kvl_mm_print.hpp) over the stored entries in
// stored order, the count bounding them within the arrays.
#include <algorithm>
#include <complex>
#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_reach.hpp"
#include "korvel/base/serial/impl/kvl_mm_print.hpp"

namespace kvl {

// Prints a COO matrix by giving mm_print::print the object, the caller's options and a lambda that
// describes the entries. The lambda returns the count, a view of the coordinates and the value
// pointer, all read when it is called. The view borrows the arrays, so they must not be
// reallocated while printing runs.
template <class V, sparse_index I>
void coo_sparse_mat<V, I>::print(int32_t iout, opt_index_span<int64_t> iv, std::optional<std::string_view> head,
                                 opt_index_span<int64_t> ivr, opt_index_span<int64_t> ivc) const {
  mm_print::print<V, I>(*this, iout, iv, head, ivr, ivc, [this] {
    // Both counts are passed on: nz as the object reports it, n cut to the shortest array. With
    // nnz = 10 and arrays of 8, nz is 10 and n is 8, so the coordinate view ends where the arrays
    // do.
    const I nz = this->get_nzeros();
    const int64_t n = std::clamp<int64_t>(nz, 0, coo_slots(*this));
    return mm_print::entries<I, entry_lines::coordinates<I>, V>{nz, {ia.data(), ja.data(), n}, val.data()};
  });
}

#define KVL_COO_PRINT_INSTANTIATE(L, V)                                                                       \
  template void coo_sparse_mat<V, int32_t>::print(int32_t, opt_index_span<int64_t>,                          \
                                                  std::optional<std::string_view>, opt_index_span<int64_t>, \
                                                  opt_index_span<int64_t>) const;                            \
  template void coo_sparse_mat<V, int64_t>::print(int32_t, opt_index_span<int64_t>,                          \
                                                  std::optional<std::string_view>, opt_index_span<int64_t>, \
                                                  opt_index_span<int64_t>) const;
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_PRINT_INSTANTIATE)
#undef KVL_COO_PRINT_INSTANTIATE

}  // namespace kvl
