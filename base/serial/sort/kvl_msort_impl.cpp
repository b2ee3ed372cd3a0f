// Merge-sort drivers, sort and squeeze, permutation check and the kernels' entry points,
// for 4-byte (m) and 8-byte (e) keys.
#include <limits>
#include <memory>
#include <new>

#include "korvel/base/modules/auxil/kvl_ip_reord_impl.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/serial/sort/kvl_msort.hpp"
#include "korvel/base/serial/sort/kvl_msort_kernel.hpp"
#include "korvel/base/serial/sort/kvl_msort_radix.hpp"

namespace kvl {
namespace {

// Calls fn with the order of a direction code; false for a code that is not one of the four.
template <class Fn>
bool with_order(int32_t dir, Fn&& fn) {
  switch (dir) {
    case kvl_sort_up_: fn(std::integral_constant<KeyOrder, KeyOrder::up>{}); return true;
    case kvl_sort_down_: fn(std::integral_constant<KeyOrder, KeyOrder::down>{}); return true;
    case kvl_asort_up_: fn(std::integral_constant<KeyOrder, KeyOrder::abs_up>{}); return true;
    case kvl_asort_down_: fn(std::integral_constant<KeyOrder, KeyOrder::abs_down>{}); return true;
    default: return false;
  }
}

bool valid_dir(int32_t dir) {
  return with_order(dir, [](auto) {});
}

// Builds the links of x in direction dir by the list merge, then moves x (and ix) into that
// order by exchanges along the links: the way that needs no more than the link array.
template <class T, class XA, class... IA>
void sort_and_move(int32_t dir, int32_t n, T* l, XA x, IA... ix) {
  int32_t iret = 0;
  with_order(dir, [&](auto o) { msort::list_links<decltype(o)::value>(n, x, l, iret); });
  if (iret == 0) ip_reord(n, l, x, ix...);
}

// ix(1..n) = 1..n.
template <class T, class... IA>
void set_identity(int64_t n, IA... ix) {
  for (int64_t i = 0; i < n; ++i) ((ix[i] = static_cast<T>(i + 1)), ...);
}

// Writes x (and ix) from the sorted run r. The views come by value, so that the stores through
// them are not taken to change the views themselves.
template <class T, class R, class XA, class... IA>
void write_sorted(int64_t n, const R& r, bool ix_identity, XA x, IA... ix) {
  if (sizeof...(IA) == 0 || ix_identity) {
    for (int64_t i = 0; i < n; ++i) {
      x[i] = r.key(i);
      ((ix[i] = static_cast<T>(r.pos(i))), ...);
    }
    return;
  }
  for (int64_t i = 0; i < n; ++i) {
    x[i] = r.key(i);
    (r.stash(i, ix[r.pos(i) - 1]), ...);
  }
  for (int64_t i = 0; i < n; ++i) ((ix[i] = r.stashed(i)), ...);
}

// Sorts x (and ix) through the radix order: one pass finds keys that are already in order
// (nothing moves, and no workspace is taken), else x is written from the sorted run and ix
// follows its positions: the positions themselves when ix is to hold 1..n (then it is written
// once, here), else a gather stashed in the run, then copied. False when the workspace cannot
// be had (nothing has moved).
template <KeyOrder O, class T, class XA, class... IA>
bool radix_sort_move(int64_t n, bool ix_identity, XA x, IA... ix) {
  const auto s = msort::scan_keys<O, T>(n, x);
  if (s.in_order) {
    if (ix_identity) set_identity<T>(n, ix...);
    return true;
  }
  const msort::RadixWork<T> w(n);
  if (!w) return false;
  msort::radix_order<O, T>(n, x, s, w, [&](const auto& r) { write_sorted<T>(n, r, ix_identity, x, ix...); });
  return true;
}

// Sorts with the radix order when there are enough keys and its workspace can be had, else by
// the list merge and the in-place reorder. ix_identity: ix is to be set to 1..n first (it is,
// whatever then fails). False when not even the link array can be had.
template <class T, class XA, class... IA>
bool sort_keys(int32_t dir, int64_t n, bool ix_identity, XA x, IA... ix) {
  if (n >= msort::radix_min_keys) {
    bool done = false;
    with_order(dir, [&](auto o) { done = radix_sort_move<decltype(o)::value, T>(n, ix_identity, x, ix...); });
    if (done) return true;
  }
  if (ix_identity) set_identity<T>(n, ix...);
  if (alloc_fault::take_failure()) return false;
  std::unique_ptr<T[]> l(new (std::nothrow) T[static_cast<std::size_t>(n) + 2]);
  if (!l) return false;
  sort_and_move(dir, static_cast<int32_t>(n), l.get(), x, ix...);
  return true;
}

}  // namespace

template <class T>
bool merge_sort_driver(StridedView<T> x, const StridedView<T>* ix, int32_t dir, int32_t flag) {
  const lettered_name<T> name("kvl_?msort");
  kvl_err_scope es(name);
  if (!valid_dir(dir)) {
    es.fail(kvl_err_input_value_invalid_i_, {.i_err = {3, dir}});
    return false;
  }
  const int64_t n = x.size();
  if (n > std::numeric_limits<int32_t>::max()) {
    es.fail(kvl_err_input_asize_invalid_i_, {.e_err = {1, n}});
    return false;
  }
  if (ix) {
    if (ix->size() < n) {
      es.fail(kvl_err_input_asize_invalid_i_, {.e_err = {2, ix->size()}});
      return false;
    }
    if (flag != kvl_sort_ovw_idx_ && flag != kvl_sort_keep_idx_) {
      es.fail(kvl_err_input_value_invalid_i_, {.i_err = {4, flag}});
      return false;
    }
  }
  const bool ix_identity = flag == kvl_sort_ovw_idx_;  // 1..n, written by the sort (at once where it can)
  bool sorted = false;
  if (x.contiguous() && (ix == nullptr || ix->contiguous())) {
    sorted = ix ? sort_keys<T>(dir, n, ix_identity, x.ptr, ix->ptr) : sort_keys<T>(dir, n, ix_identity, x.ptr);
  } else {
    sorted = ix ? sort_keys<T>(dir, n, ix_identity, x, ix->sub(0, n)) : sort_keys<T>(dir, n, ix_identity, x);
  }
  if (!sorted) {
    kvl_errpush(kvl_err_alloc_dealloc_, lettered_name<T>("kvl_?_msort"));
    es.mark_failed();
    return false;
  }
  return true;
}

template <class T>
void merge_sort_unique(StridedView<T> x, T& nout, int32_t dir) {
  const lettered_name<T> name("kvl_?msort_u");
  const lettered_name<T> sort_name("kvl_?msort");
  kvl_err_scope es(name);
  nout = 0;
  if (!merge_sort_driver<T>(x, nullptr, dir, kvl_sort_ovw_idx_)) {
    es.fail_from(sort_name);
    return;
  }
  const int64_t n = x.size();
  if (n == 0) return;
  int64_t kept = 1;
  for (int64_t i = 1; i < n; ++i) {
    if (x[i] != x[kept - 1]) x[kept++] = x[i];
  }
  nout = static_cast<T>(kept);
}

template <class T>
bool is_a_perm(T n, const T* eip) {
  if (n <= 0) return true;
  // w(1..n), 1-based through w[i - 1]
  std::unique_ptr<T[]> w(new (std::nothrow) T[static_cast<std::size_t>(n)]);
  if (!w) return false;  // no check could be made
  for (T i = 0; i < n; ++i) {
    const T v = eip[i];
    if (v < 1 || v > n) {
      fmt::FreeLine line;
      line << "Out of bounds in isaperm" << v << n;
      io::write_line(kvl_err_unit, line.str());
      return false;
    }
    w[i] = v;
  }
  for (int64_t i = 1; i <= n; ++i) {  // 64 bits: i passes n = 2^31-1 without wrapping
    const T a = w[i - 1];
    if (a < 0) {
      w[i - 1] = -a;  // visited by an earlier cycle
    } else if (a != i) {
      T j = a, b = 0;
      for (;;) {
        b = w[j - 1];
        w[j - 1] = -b;
        if (b <= 0 || b == i) break;
        j = b;
      }
      if (b <= 0) return false;  // a value repeats
    }
  }
  return true;
}

template bool merge_sort_driver<int32_t>(StridedView<int32_t>, const StridedView<int32_t>*, int32_t, int32_t);
template bool merge_sort_driver<int64_t>(StridedView<int64_t>, const StridedView<int64_t>*, int32_t, int32_t);
template void merge_sort_unique<int32_t>(StridedView<int32_t>, int32_t&, int32_t);
template void merge_sort_unique<int64_t>(StridedView<int64_t>, int64_t&, int32_t);
template bool is_a_perm<int32_t>(int32_t, const int32_t*);
template bool is_a_perm<int64_t>(int64_t, const int64_t*);

}  // namespace kvl

namespace kvl::msort {
namespace {

// The kernels: the radix order written as links when there are enough keys and its workspace
// can be had, else the list merge. Both give the one stable order.
template <KeyOrder O, class T>
void links(int32_t n, const T* k, T* l, int32_t& iret) {
  if (n < radix_min_keys) return list_links<O>(n, k, l, iret);
  const auto s = scan_keys<O, T>(n, k);
  if (s.in_order) {
    identity_links(n, l);
    iret = 1;
    return;
  }
  RadixWork<T> w(n);
  if (!w) return list_links<O>(n, k, l, iret);
  radix_order<O, T>(n, k, s, w, [&](const auto& r) {
    l[0] = static_cast<T>(r.pos(0));
    for (int32_t i = 0; i + 1 < n; ++i) l[r.pos(i)] = static_cast<T>(r.pos(i + 1));
    l[r.pos(n - 1)] = 0;
  });
  l[static_cast<int64_t>(n) + 1] = 0;
  iret = 0;
}

}  // namespace
}  // namespace kvl::msort

using kvl::KeyOrder;
using kvl::msort::links;

// clang-format off
void kvi_m_msort_up(int32_t n, const int32_t* k, int32_t* l, int32_t& iret) { links<KeyOrder::up>(n, k, l, iret); }
void kvi_m_msort_dw(int32_t n, const int32_t* k, int32_t* l, int32_t& iret) { links<KeyOrder::down>(n, k, l, iret); }
void kvi_m_amsort_up(int32_t n, const int32_t* k, int32_t* l, int32_t& iret) { links<KeyOrder::abs_up>(n, k, l, iret); }
void kvi_m_amsort_dw(int32_t n, const int32_t* k, int32_t* l, int32_t& iret) { links<KeyOrder::abs_down>(n, k, l, iret); }
void kvi_e_msort_up(int32_t n, const int64_t* k, int64_t* l, int32_t& iret) { links<KeyOrder::up>(n, k, l, iret); }
void kvi_e_msort_dw(int32_t n, const int64_t* k, int64_t* l, int32_t& iret) { links<KeyOrder::down>(n, k, l, iret); }
void kvi_e_amsort_up(int32_t n, const int64_t* k, int64_t* l, int32_t& iret) { links<KeyOrder::abs_up>(n, k, l, iret); }
void kvi_e_amsort_dw(int32_t n, const int64_t* k, int64_t* l, int32_t& iret) { links<KeyOrder::abs_down>(n, k, l, iret); }
// clang-format on
