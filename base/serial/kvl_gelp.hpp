// Row permutation of dense arrays in place. trans "N" gathers (row i becomes old row
// iperm(i)), "T" scatters (old row i becomes row iperm(i)); lower case is accepted. The list
// must be a permutation of the rows (checked before anything moves); errors follow the
// error idiom under the routine's name: 70 not a permutation, 4010 a bad letter, 2040 no work
// space, 36 (two-dimensional forms) a list shorter than the rows, 4001 an error already pending
// at entry (no record).
#pragma once

#include <complex>
#include <cstdint>

#include "korvel/base/modules/infra/kvl_views.hpp"

namespace kvl {

// Permutes the rows of every column of x; I is the width of the list (int32_t or int64_t).
template <class T, class I>
void gelp(char trans, StridedView<const I> iperm, MatView<T> x, int32_t& info);
// Permutes x(1..min(size(x), size(iperm))) by the leading entries of the list.
template <class T, class I>
void gelpv(char trans, StridedView<const I> iperm, StridedView<T> x, int32_t& info);

#define KVL_GELP_EXTERN(T, I)                                                          \
  extern template void gelp<T, I>(char, StridedView<const I>, MatView<T>, int32_t&); \
  extern template void gelpv<T, I>(char, StridedView<const I>, StridedView<T>, int32_t&);
#define KVL_GELP_EXTERN_BOTH(T) KVL_GELP_EXTERN(T, int32_t) KVL_GELP_EXTERN(T, int64_t)
KVL_GELP_EXTERN_BOTH(int32_t)
KVL_GELP_EXTERN_BOTH(int64_t)
KVL_GELP_EXTERN_BOTH(float)
KVL_GELP_EXTERN_BOTH(double)
KVL_GELP_EXTERN_BOTH(std::complex<float>)
KVL_GELP_EXTERN_BOTH(std::complex<double>)
#undef KVL_GELP_EXTERN_BOTH
#undef KVL_GELP_EXTERN

}  // namespace kvl

// The per-letter names: kvl_m_ with a 4-byte list, kvl_e_ with an 8-byte list.
#define KVL_GELP_NAMES(L, T)                                          \
  inline constexpr auto& kvl_m_##L##gelp = kvl::gelp<T, int32_t>;   \
  inline constexpr auto& kvl_e_##L##gelp = kvl::gelp<T, int64_t>;   \
  inline constexpr auto& kvl_m_##L##gelpv = kvl::gelpv<T, int32_t>; \
  inline constexpr auto& kvl_e_##L##gelpv = kvl::gelpv<T, int64_t>;
KVL_GELP_NAMES(m, int32_t)
KVL_GELP_NAMES(e, int64_t)
KVL_GELP_NAMES(s, float)
KVL_GELP_NAMES(d, double)
KVL_GELP_NAMES(c, std::complex<float>)
KVL_GELP_NAMES(z, std::complex<double>)
#undef KVL_GELP_NAMES
