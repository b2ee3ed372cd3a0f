// Stable list merge sort of 4-byte (m) and 8-byte (e) integer keys: ascending or descending,
// by value or by magnitude (kvl_sort_up_, kvl_sort_down_, kvl_asort_up_, kvl_asort_down_).
//
// Drivers: kvl_mmsort(x [, ix] [, dir] [, flag]) sorts all of x. With ix, ix(1..n) is first set
// to 1..n (flag kvl_sort_ovw_idx_, the default) or kept (kvl_sort_keep_idx_), then permuted as
// x is. Failures go to the error stack under "kvl_mmsort" / "kvl_emsort", checked in this
// order: direction (30: 3, dir), ix shorter than x (35: 2, its length), flag, only with ix
// (30: 4, flag); a link array that cannot be had is 4000 under "kvl_m_msort" / "kvl_e_msort".
// x holds at most 2^31-1 keys (a longer one is refused with 35: 1, its length).
//
// kvl_mmsort_u(x, nout [, dir]) sorts x, then squeezes out equal neighbours: x(1..nout) holds
// the kept values. If the sort failed, x is left as it stands, nout is 0 and the error is
// reported under "kvl_mmsort_u" (4010 naming "kvl_mmsort").
//
// kvl_misaperm(n, eip): whether eip(1..n) holds each of 1..n once (true for n <= 0). The
// first entry out of range writes "Out of bounds in isaperm", the entry and n on kvl_err_unit.
//
// Kernels kvi_m_msort_up(n, k, l, iret) and twins (dw: descending, amsort: by magnitude):
// k addresses k(1), l addresses l(0) of n+2 entries. They build the link list of the stable
// order and never write k; iret 1 means the keys were in order (l is then the identity list).
// From 64 keys on, the kernels and drivers sort (key, position) entries by radix in a
// workspace of 2n entries (the drivers then write x and ix from it), and fall back to the list
// merge and in-place reorder when that workspace cannot be had; the results are the same.
// The magnitude of the most negative key is taken as 2^31 (2^63): it sorts as the largest.
#pragma once

#include <cstdint>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/serial/sort/kvl_sort_keys.hpp"

namespace kvl {

// The driver; ix null means no index array. False when it failed (the record is on the stack).
template <class T>
bool merge_sort_driver(StridedView<T> x, const StridedView<T>* ix, int32_t dir, int32_t flag);
template <class T>
void merge_sort_unique(StridedView<T> x, T& nout, int32_t dir);
template <class T>
bool is_a_perm(T n, const T* eip);

}  // namespace kvl

KVL_SORT_DRIVER_NAMES(kvl_mmsort, int32_t, kvl::merge_sort_driver)
KVL_SORT_DRIVER_NAMES(kvl_emsort, int64_t, kvl::merge_sort_driver)
inline void kvl_mmsort_u(kvl::StridedView<int32_t> x, int32_t& nout, int32_t dir = kvl_sort_up_) {
  kvl::merge_sort_unique<int32_t>(x, nout, dir);
}
inline void kvl_emsort_u(kvl::StridedView<int64_t> x, int64_t& nout, int32_t dir = kvl_sort_up_) {
  kvl::merge_sort_unique<int64_t>(x, nout, dir);
}
inline bool kvl_misaperm(int32_t n, const int32_t* eip) { return kvl::is_a_perm<int32_t>(n, eip); }
inline bool kvl_eisaperm(int64_t n, const int64_t* eip) { return kvl::is_a_perm<int64_t>(n, eip); }

void kvi_m_msort_up(int32_t n, const int32_t* k, int32_t* l, int32_t& iret);
void kvi_m_msort_dw(int32_t n, const int32_t* k, int32_t* l, int32_t& iret);
void kvi_m_amsort_up(int32_t n, const int32_t* k, int32_t* l, int32_t& iret);
void kvi_m_amsort_dw(int32_t n, const int32_t* k, int32_t* l, int32_t& iret);
void kvi_e_msort_up(int32_t n, const int64_t* k, int64_t* l, int32_t& iret);
void kvi_e_msort_dw(int32_t n, const int64_t* k, int64_t* l, int32_t& iret);
void kvi_e_amsort_up(int32_t n, const int64_t* k, int64_t* l, int32_t& iret);
void kvi_e_amsort_dw(int32_t n, const int64_t* k, int64_t* l, int32_t& iret);
