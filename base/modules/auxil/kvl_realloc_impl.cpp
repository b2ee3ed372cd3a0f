// Reallocation, growth, copies of owned arrays: one kernel per family, instantiated for
// the element types m e s d c z at the end of this file.
#include <algorithm>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"

namespace kvl::alloc_fault {
namespace {
int64_t remaining = -1;  // allocations left before the injected failure; -1 when off
}
void arm(int64_t succeed) { remaining = succeed < 0 ? 0 : succeed; }
void disarm() { remaining = -1; }
bool take_failure() {
  if (remaining < 0) return false;
  if (remaining-- > 0) return false;
  remaining = -1;
  return true;
}
}  // namespace kvl::alloc_fault

namespace {

using kvl::realloc_names::make;

// The 4-byte-length forms that the copies resize through.
template <class T>
constexpr auto copy_rk1_inner = make<T>("kvl_r_m_?_rk1");
template <class T>
constexpr auto copy_rk2_inner = make<T>("kvl_r_m_?_rk2");
template <class T>
constexpr auto cpy_rk1_name = make<T>("kvl_cpy_?_rk1");
template <class T>
constexpr std::string_view cpy_rk2_name = "kvl_safe_cpy";
template <class T, int R>
constexpr auto ab_cpy_name = make<T>(R == 1 ? "kvl_ab_cpy_?_rk1" : "kvl_ab_cpy_?_rk2");
template <class T>
constexpr auto ab_cpy_s_name = make<T>("kvl_ab_cpy_?_s");

constexpr std::string_view realloc_text = "kvl_realloc";

template <class T, int R>
bool get_block(kvl::Array<T, R>& a, const typename kvl::Array<T, R>::Shape& lb,
               const typename kvl::Array<T, R>::Shape& ext, kvl::first_fill fill) {
  return !kvl::alloc_fault::take_failure() && a.allocate(lb, ext, fill);
}

// Resizes an allocated array whose kept elements stay at their storage offsets (one dimension,
// or an unchanged leading extent): the block is resized by realloc, which grows it in place or
// moves a large block by remapping its pages, so nothing is copied by hand. On failure the
// array keeps its storage, bounds and contents.
template <class T, int R>
bool resize_block(kvl::Array<T, R>& a, const typename kvl::Array<T, R>::Shape& lb,
                  const typename kvl::Array<T, R>::Shape& ext) {
  static_assert(kvl::relocatable_element<T>);
  return !kvl::alloc_fault::take_failure() && a.resize_storage(lb, ext);
}

// Gives an allocated two-dimensional array a new leading extent inside its own block: the
// block is resized, and the kept columns slide to their new offsets by memmove. Growing rows
// resize first and slide from the last column back; shrinking rows slide from the first column
// forward, into the still-large block when the total shrinks (a shrink cannot fail). The
// elements outside the kept part are as allocate() leaves them. On failure nothing has moved.
template <class T>
bool relead_block(kvl::Array<T, 2>& a, const typename kvl::Array<T, 2>::Shape& lb,
                  const typename kvl::Array<T, 2>::Shape& ext) {
  static_assert(kvl::relocatable_element<T>);
  if (kvl::alloc_fault::take_failure()) return false;
  const int64_t r = a.extent(1), c = a.extent(2), old = a.size();
  const int64_t len1 = std::max<int64_t>(ext[0], 0), len2 = std::max<int64_t>(ext[1], 0);
  const int64_t kr = std::min(r, len1), kc = std::min(c, len2);
  const std::size_t col_bytes = static_cast<std::size_t>(kr) * sizeof(T);
  const auto slide_forward = [&](T* p) {
    for (int64_t j = 1; j < kc; ++j) std::memmove(p + j * len1, p + j * r, col_bytes);
  };
  int64_t n = 0;
  const bool slide_first = len1 < r && !__builtin_mul_overflow(len1, len2, &n) && n <= old;
  if (slide_first) slide_forward(a.data());
  if (!a.resize_storage(lb, ext)) return false;  // only when the block grows, before any slide
  T* p = a.data();
  if (!slide_first) {
    if (len1 > r) {
      for (int64_t j = kc - 1; j > 0; --j) std::memmove(p + j * len1, p + j * r, col_bytes);
    } else {
      slide_forward(p);
    }
  }
  if constexpr (!std::is_trivially_default_constructible_v<T>) {
    if (len1 > r)
      for (int64_t j = 0; j < kc; ++j) kvl::array_detail::default_init(p + j * len1 + r, len1 - r);
    kvl::array_detail::default_init(p + kc * len1, std::min(old, a.size()) - std::min(old, kc * len1));
  }
  return true;
}

// Record 4025 for a request of n elements of T.
template <class T>
int32_t fail_request(kvl_err_scope& es, int64_t n) {
  return es.fail(kvl_err_alloc_request_, {.a_err = kvl::type_traits<T>::kind_text, .e_err = {n}});
}

// Whether the memory spanned by [first, last] (inclusive) meets vout's storage.
template <class T, int R>
bool meets(const T* first, const T* last, const kvl::Array<T, R>& vout) {
  if (!vout.allocated() || vout.size() == 0) return false;
  std::less<const T*> lt;
  const T* lo = lt(first, last) ? first : last;
  const T* hi = lt(first, last) ? last : first;
  return !lt(hi, vout.data()) && lt(lo, vout.data() + vout.size());
}

// Reports a pending fatal error through the scope: info 4010, no record.
bool pending(kvl_err_scope& es) {
  if (!kvl_errstatus_fatal()) return false;
  es.mark_failed();
  return true;
}

}  // namespace

namespace kvl {
int64_t growth_size(int64_t isz, int64_t len, const int64_t* addsz, const int64_t* newsz) {
  constexpr int64_t big = std::numeric_limits<int64_t>::max();
  int64_t nsz = len;
  if (newsz) {
    nsz = std::max(*newsz, len == big ? big : len + 1);
  } else if (addsz) {
    int64_t sum = 0;
    if (__builtin_add_overflow(isz, *addsz, &sum)) sum = *addsz > 0 ? big : len;
    nsz = std::max(sum, len);
  } else {
    // Single precision, as the rule is defined; the test comes before the conversion.
    const float grown = static_cast<float>(isz) * 1.25f;
    if (grown < 2147483648.0f) nsz = std::max<int64_t>(static_cast<int32_t>(grown), len);
  }
  return std::max<int64_t>(nsz, 1);
}
}  // namespace kvl

template <class T>
int32_t kvi_realloc_rk1(std::string_view name, int64_t len, kvl::Array<T, 1>& rrax, const T* pad, int64_t lb,
                        kvl::first_fill fill) {
  kvl_err_scope es(name);
  if (len < 0) return fail_request<T>(es, len);
  int64_t n = 0;
  if (rrax.allocated()) {
    n = rrax.extent(1);
    if (n == len && rrax.lbound_read(1) == lb) return 0;
    // The kept elements keep their offsets whatever the bounds: the block is resized.
    if (!resize_block(rrax, {lb}, {len})) return fail_request<T>(es, len);
  } else if (!get_block(rrax, {lb}, {len}, fill)) {
    return fail_request<T>(es, len);
  }
  if (pad && len > n) std::fill_n(rrax.data() + n, len - n, *pad);
  return 0;
}

template <class T>
int32_t kvi_realloc_rk2(std::string_view name, int64_t len1, int64_t len2, kvl::Array<T, 2>& rrax, const T* pad,
                        int64_t lb1, int64_t lb2, kvl::first_fill fill) {
  kvl_err_scope es(name);
  if (len1 < 0) return fail_request<T>(es, len1);
  if (len2 < 0) return fail_request<T>(es, len2);
  // The element count of a failed request, formed in 8 bytes.
  const int64_t count = static_cast<int64_t>(static_cast<uint64_t>(len1) * static_cast<uint64_t>(len2));
  int64_t r = 0, c = 0;
  if (rrax.allocated()) {
    r = rrax.extent(1);
    c = rrax.extent(2);
    if (r == len1 && c == len2 && rrax.lbound_read(1) == lb1 && rrax.lbound_read(2) == lb2) return 0;
    if (r == len1) {
      // Whole columns are kept or dropped at the end: the block is resized.
      if (!resize_block(rrax, {lb1, lb2}, {len1, len2})) return fail_request<T>(es, count);
    } else if constexpr (kvl::relocatable_element<T>) {
      if (!relead_block(rrax, {lb1, lb2}, {len1, len2})) return fail_request<T>(es, count);
    } else {
      // The columns move to a new leading extent: a fresh block, then a copy column by column.
      kvl::Array<T, 2> fresh;
      if (!get_block(fresh, {lb1, lb2}, {len1, len2}, kvl::first_fill::whole)) return fail_request<T>(es, count);
      const int64_t kr = std::min(r, len1), kc = std::min(c, len2);
      for (int64_t j = 0; j < kc; ++j) std::copy_n(rrax.data() + j * r, kr, fresh.data() + j * len1);
      rrax = std::move(fresh);
    }
  } else if (!get_block(rrax, {lb1, lb2}, {len1, len2}, fill)) {
    return fail_request<T>(es, count);
  }
  if (pad) {
    T* p = rrax.data();
    if (len1 > r)
      for (int64_t j = 0; j < len2; ++j) std::fill_n(p + j * len1 + r, len1 - r, *pad);
    const int64_t kr = std::min(r, len1);
    for (int64_t j = c; j < len2; ++j) std::fill_n(p + j * len1, kr, *pad);
  }
  return 0;
}

template <class T>
int32_t kvi_realloc_two(std::string_view name, std::string_view inner, int64_t len, kvl::Array<T, 1>& rrax,
                        kvl::Array<T, 1>& y, const T* pad) {
  kvl_err_scope es(name);
  if (pending(es)) return kvl_err_from_subroutine_;
  for (kvl::Array<T, 1>* a : {&rrax, &y}) {
    if (const int32_t info = kvi_realloc_rk1<T>(inner, len, *a, pad, 1); info != 0) {
      es.fail(kvl_err_alloc_dealloc_);
      return info;
    }
  }
  return 0;
}

template <class T>
int32_t kvi_realloc_s(std::string_view name, kvl_scalar<T>& rrax) {
  kvl_err_scope es(name);
  if (!rrax) rrax.emplace();
  return 0;
}

template <class T>
int32_t kvi_ensure_grow(std::string_view name, std::string_view inner, int64_t len, kvl::Array<T, 1>& v,
                        const T* pad, const int64_t* addsz, const int64_t* newsz) {
  kvl_err_scope es(name);
  if (pending(es)) return kvl_err_from_subroutine_;
  const int64_t isz = v.size();
  if (len <= isz) return 0;
  if (kvi_realloc_rk1<T>(inner, kvl::growth_size(isz, len, addsz, newsz), v, pad, 1) != 0)
    return es.fail_from(realloc_text);
  return 0;
}

template <class T>
int32_t kvi_cpy_rk1(kvl::StridedView<const T> vin, kvl::Array<T, 1>& vout) {
  kvl_err_scope es(cpy_rk1_name<T>.view());
  if (pending(es)) return kvl_err_from_subroutine_;
  const int64_t n = std::max<int64_t>(vin.n, 0);
  // A source inside vout's own storage is read before that storage is released.
  kvl::Array<T, 1> staged;
  const bool alias = n > 0 && meets(vin.ptr, vin.ptr + (n - 1) * vin.stride, vout);
  kvl::Array<T, 1>& out = alias ? staged : vout;
  if (kvi_realloc_rk1<T>(copy_rk1_inner<T>.view(), n, out, nullptr, 1, kvl::first_fill::whole) != 0)
    return es.fail_from(realloc_text);
  if (vin.stride == 1) {
    std::copy_n(vin.ptr, n, out.data());
  } else {
    T* o = out.data();
    for (int64_t i = 0; i < n; ++i) o[i] = vin[i];
  }
  if (alias) vout = std::move(staged);
  return 0;
}

template <class T>
int32_t kvi_cpy_rk2(kvl::MatView<const T> vin, kvl::Array<T, 2>& vout) {
  kvl_err_scope es(cpy_rk2_name<T>);
  if (pending(es)) return kvl_err_from_subroutine_;
  const int64_t m = std::max<int64_t>(vin.rows, 0), n = std::max<int64_t>(vin.cols, 0);
  kvl::Array<T, 2> staged;
  const bool alias = m > 0 && n > 0 && meets(vin.ptr, vin.ptr + (n - 1) * vin.ld + (m - 1), vout);
  kvl::Array<T, 2>& out = alias ? staged : vout;
  if (kvi_realloc_rk2<T>(copy_rk2_inner<T>.view(), m, n, out, nullptr, 1, 1, kvl::first_fill::whole) != 0)
    return es.fail_from(realloc_text);
  if (vin.ld == m) {
    std::copy_n(vin.ptr, m * n, out.data());
  } else {
    for (int64_t j = 0; j < n; ++j) std::copy_n(vin.ptr + j * vin.ld, m, out.data() + j * m);
  }
  if (alias) vout = std::move(staged);
  return 0;
}

template <class T, int R>
int32_t kvi_ab_cpy(const kvl::Array<T, R>& vin, kvl::Array<T, R>& vout) {
  kvl_err_scope es(ab_cpy_name<T, R>.view());
  if (pending(es)) return kvl_err_from_subroutine_;
  if (!vin.allocated() || &vin == &vout) return 0;
  int32_t info = 0;
  if constexpr (R == 1) {
    info = kvi_realloc_rk1<T>(copy_rk1_inner<T>.view(), vin.extent(1), vout, nullptr, vin.lbound_read(1),
                              kvl::first_fill::whole);
  } else {
    info = kvi_realloc_rk2<T>(copy_rk2_inner<T>.view(), vin.extent(1), vin.extent(2), vout, nullptr,
                              vin.lbound_read(1), vin.lbound_read(2), kvl::first_fill::whole);
  }
  if (info != 0) return es.fail_from(realloc_text);
  std::copy_n(vin.data(), vin.size(), vout.data());
  return 0;
}

template <class T>
int32_t kvi_ab_cpy_s(const kvl_scalar<T>& vin, kvl_scalar<T>& vout) {
  kvl_err_scope es(ab_cpy_s_name<T>.view());
  if (pending(es)) return kvl_err_from_subroutine_;
  if (!vin) return 0;
  if (!vout && kvi_realloc_s<T>(kvl::realloc_names::scalar<T>.view(), vout) != 0) return es.fail_from(realloc_text);
  *vout = *vin;
  return 0;
}

namespace {
bool do_maybe_free_buffer = true;
}
void kvl_set_maybe_free_buffer(bool val) { do_maybe_free_buffer = val; }
bool kvl_get_maybe_free_buffer() { return do_maybe_free_buffer; }

#define KVL_REALLOC_INSTANTIATE(T)                                                                              \
  template int32_t kvi_realloc_rk1<T>(std::string_view, int64_t, kvl::Array<T, 1>&, const T*, int64_t,         \
                                      kvl::first_fill);                                                         \
  template int32_t kvi_realloc_rk2<T>(std::string_view, int64_t, int64_t, kvl::Array<T, 2>&, const T*, int64_t, \
                                      int64_t, kvl::first_fill);                                                \
  template int32_t kvi_realloc_two<T>(std::string_view, std::string_view, int64_t, kvl::Array<T, 1>&,          \
                                      kvl::Array<T, 1>&, const T*);                                             \
  template int32_t kvi_realloc_s<T>(std::string_view, kvl_scalar<T>&);                                          \
  template int32_t kvi_ensure_grow<T>(std::string_view, std::string_view, int64_t, kvl::Array<T, 1>&, const T*, \
                                      const int64_t*, const int64_t*);                                          \
  template int32_t kvi_cpy_rk1<T>(kvl::StridedView<const T>, kvl::Array<T, 1>&);                                \
  template int32_t kvi_cpy_rk2<T>(kvl::MatView<const T>, kvl::Array<T, 2>&);                                    \
  template int32_t kvi_ab_cpy<T, 1>(const kvl::Array<T, 1>&, kvl::Array<T, 1>&);                                \
  template int32_t kvi_ab_cpy<T, 2>(const kvl::Array<T, 2>&, kvl::Array<T, 2>&);                                \
  template int32_t kvi_ab_cpy_s<T>(const kvl_scalar<T>&, kvl_scalar<T>&);

KVL_REALLOC_INSTANTIATE(int32_t)
KVL_REALLOC_INSTANTIATE(int64_t)
KVL_REALLOC_INSTANTIATE(float)
KVL_REALLOC_INSTANTIATE(double)
KVL_REALLOC_INSTANTIATE(std::complex<float>)
KVL_REALLOC_INSTANTIATE(std::complex<double>)
