// Merge-sort drivers, sort and squeeze, permutation check and the kernels' entry points,
// for 4-byte (m) and 8-byte (e) keys.
#include <limits>
#include <memory>
#include <new>

#include "base/modules/auxil/kvl_ip_reord_impl.hpp"
#include "base/modules/infra/kvl_format.hpp"
#include "base/modules/infra/kvl_io.hpp"
#include "base/modules/infra/kvl_type_traits.hpp"
#include "base/modules/kvl_error.hpp"
#include "base/serial/sort/kvl_msort.hpp"
#include "base/serial/sort/kvl_msort_kernel.hpp"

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

// Builds the links of x in direction dir, then moves x (and ix) into that order.
template <class T, class XA, class... IA>
void sort_and_move(int32_t dir, int32_t n, T* l, XA x, IA... ix) {
  int32_t iret = 0;
  with_order(dir, [&](auto o) { msort::links<decltype(o)::value>(n, x, l, iret); });
  if (iret == 0) ip_reord(n, l, x, ix...);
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
    if (flag == kvl_sort_ovw_idx_) {
      for (int64_t k = 0; k < n; ++k) (*ix)[k] = static_cast<T>(k + 1);
    } else if (flag != kvl_sort_keep_idx_) {
      es.fail(kvl_err_input_value_invalid_i_, {.i_err = {4, flag}});
      return false;
    }
  }
  std::unique_ptr<T[]> l(new (std::nothrow) T[static_cast<std::size_t>(n) + 2]);
  if (!l) {
    kvl_errpush(kvl_err_alloc_dealloc_, lettered_name<T>("kvl_?_msort"));
    es.mark_failed();
    return false;
  }
  const auto n32 = static_cast<int32_t>(n);
  if (x.contiguous() && (ix == nullptr || ix->contiguous())) {
    if (ix)
      sort_and_move(dir, n32, l.get(), x.ptr, ix->ptr);
    else
      sort_and_move(dir, n32, l.get(), x.ptr);
  } else {
    if (ix)
      sort_and_move(dir, n32, l.get(), x, ix->sub(0, n));
    else
      sort_and_move(dir, n32, l.get(), x);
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
  for (T i = 1; i <= n; ++i) {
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
