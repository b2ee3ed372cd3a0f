// Resizing, growth, copies, moves and size queries of owned arrays of the element types
// m e s d c z. The overload sets (kvl_realloc, kvl_ensure_size, kvl_cpy, kvl_ab_cpy,
// kvl_move_alloc, kvl_size) are thin fronts over one kernel per family; the per-member
// names (kvl_r_m_d_rk1, kvl_ensure_e_sz_z_rk1, ...) are one-line wrappers generated below.
// Extents, bounds and byte counts are 64-bit in every length form.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/infra/kvl_views.hpp"

// The fronts test the pending error status inline (declared with the error stack).
bool kvl_errstatus_fatal();

// Length and lower-bound widths of the forms: 4 bytes (m) or 8 bytes (e).
template <class L>
concept kvl_len_type = std::same_as<L, int32_t> || std::same_as<L, int64_t>;

// An optional argument whose type is fixed by the other arguments (not deduced from it).
template <class T>
using kvl_opt = std::optional<std::type_identity_t<T>>;

// An owned optional scalar: absent or present with one value.
template <class T>
using kvl_scalar = std::optional<T>;

namespace kvl::realloc_names {

// A routine name built from a pattern: '?' becomes the type letter, '#' the width code.
struct Name {
  // Filled with zeros, but no terminator is relied on: view() takes its length from n. The longest
  // pattern here, the ensure one, gives 21 characters, as in "kvl_ensure_m_sz_d_rk1". The names
  // are built as constants, so a pattern that overran the 32 would stop the build rather than
  // write out of range.
  char buf[32]{};
  // Both the next write position in make and the final length, so it must advance with every
  // character stored.
  std::size_t n = 0;
  constexpr std::string_view view() const { return {buf, n}; }
};
// Walks the pattern once and appends to the buffer. With T = double and width "em",
// "kvl_r_#_?_rk2" becomes "kvl_r_em_d_rk2". Because it is constexpr, the fronts pay nothing at run
// time for their names.
template <class T>
constexpr Name make(std::string_view pattern, std::string_view width = {}) {
  Name r;
  for (char ch : pattern) {
    // The width code may have one or two characters, so it is appended in a loop; with the default
    // empty width a '#' would simply vanish from the name.
    if (ch == '#') {
      for (char w : width) r.buf[r.n++] = w;
    } else {
      // The letter comes from the type traits, not from the caller, so a name cannot disagree with
      // the element type of the array being handled.
      r.buf[r.n++] = (ch == '?') ? kvl::type_traits<T>::letter : ch;
    }
  }
  return r;
}
// Everything that is not int32_t gets "e"; this is right only because the fronts restrict L to the
// two types of kvl_len_type.
template <class L>
inline constexpr std::string_view width1 = std::same_as<L, int32_t> ? "m" : "e";
// Equal widths collapse to one letter, so two int32_t extents give "m", not "mm". In a mixed pair
// the letters follow argument order: int64_t then int32_t gives "em", the reverse "me".
template <class L1, class L2>
inline constexpr std::string_view width2 =
    std::same_as<L1, L2> ? width1<L1> : (std::same_as<L1, int64_t> ? "em" : "me");

// These names are constants with static storage, one for each combination of types used. The
// string_view passed to a kernel therefore stays valid after the front has returned, which a view
// into a local Name would not.
template <class T, class L>
inline constexpr Name rk1 = make<T>("kvl_r_#_?_rk1", width1<L>);
// The timer table's call with two int32_t extents and a double array selects "kvl_r_m_d_rk2", the
// name its 4025 record carries.
template <class T, class L1, class L2>
inline constexpr Name rk2 = make<T>("kvl_r_#_?_rk2", width2<L1, L2>);
// The 2 in the pattern is literal text and marks the form that handles a pair of arrays; only '#'
// and '?' are replaced.
template <class T, class L>
inline constexpr Name two = make<T>("kvl_r_#_2_?_rk1", width1<L>);
// This form has no length argument, hence no '#' in the pattern and no width passed to make.
template <class T>
inline constexpr Name scalar = make<T>("kvl_r_?_s");
template <class T, class L>
inline constexpr Name ensure = make<T>("kvl_ensure_#_sz_?_rk1", width1<L>);

}  // namespace kvl::realloc_names

// Lower-bound width of a two-dimensional form: 8 bytes only when both extents are.
template <class L1, class L2>
using kvl_rk2_bound_t = std::conditional_t<std::same_as<L1, int64_t> && std::same_as<L2, int64_t>, int64_t, int32_t>;

// ---- Kernels (64-bit extents; `name` is the routine name of the calling form) ----
// Each returns info: 0, or the code of the failure (its records are pushed). `fill` tells what
// writes a new block first (kvl::first_fill); the copies below pass `whole`.
template <class T>
int32_t kvi_realloc_rk1(std::string_view name, int64_t len, kvl::Array<T, 1>& rrax, const T* pad, int64_t lb,
                        kvl::first_fill fill = kvl::first_fill::any);
// The two lower bounds arrive as plain values because the front has already put 1 for an omitted
// one. pad stays a pointer so that "no padding" (null) differs from padding with zero.
template <class T>
int32_t kvi_realloc_rk2(std::string_view name, int64_t len1, int64_t len2, kvl::Array<T, 2>& rrax, const T* pad,
                        int64_t lb1, int64_t lb2, kvl::first_fill fill = kvl::first_fill::any);
// Takes two names: `name` for the pair form, such as "kvl_r_m_2_d_rk1", and `inner` for the rank-1
// form of the same width, "kvl_r_m_d_rk1". There is no lower-bound argument, so callers of the
// pair form cannot choose bounds.
template <class T>
int32_t kvi_realloc_two(std::string_view name, std::string_view inner, int64_t len, kvl::Array<T, 1>& rrax,
                        kvl::Array<T, 1>& y, const T* pad);
template <class T>
int32_t kvi_realloc_s(std::string_view name, kvl_scalar<T>& rrax);
// addsz and newsz are pointers for the same reason as pad: null means the caller gave none, while
// a pointer to 0 is a size that was given. `inner` is the name of the rank-1 reallocation of the
// same width.
template <class T>
int32_t kvi_ensure_grow(std::string_view name, std::string_view inner, int64_t len, kvl::Array<T, 1>& v,
                        const T* pad, const int64_t* addsz, const int64_t* newsz);
// The copy kernels take no routine name, so unlike the resizing fronts theirs pass nothing that
// tells which form was called.
template <class T>
int32_t kvi_cpy_rk1(kvl::StridedView<const T> vin, kvl::Array<T, 1>& vout);
template <class T>
int32_t kvi_cpy_rk2(kvl::MatView<const T> vin, kvl::Array<T, 2>& vout);
// Takes the array itself, not a view as kvi_cpy_rk1 does, since the bounds and the absent state
// have to reach the kernel and the views built for kvl_cpy carry only data and extents.
template <class T, int R>
int32_t kvi_ab_cpy(const kvl::Array<T, R>& vin, kvl::Array<T, R>& vout);
template <class T>
int32_t kvi_ab_cpy_s(const kvl_scalar<T>& vin, kvl_scalar<T>& vout);

namespace kvl {
// The size the growth rule gives for a request of len elements on an array of isz elements
// (len > isz): newsz wins over addsz; by default trunc(1.25 x isz) in single precision.
int64_t growth_size(int64_t isz, int64_t len, const int64_t* addsz, const int64_t* newsz);
}  // namespace kvl

// ---- kvl_realloc ----
template <kvl::kvl_element T, kvl_len_type L>
inline void kvl_realloc(L len, kvl::Array<T, 1>& rrax, int32_t& info, kvl_opt<T> pad = {}, kvl_opt<L> lb = {}) {
  // The pad pointer refers to this function's own parameter, so it is good only until the call
  // returns and must not be kept. info is overwritten without being read; a caller chaining
  // several calls has to test it after each one, as reallocate_timers does.
  info = kvi_realloc_rk1<T>(kvl::realloc_names::rk1<T, L>.view(), len, rrax, pad ? &*pad : nullptr, lb.value_or(1));
}
// T is deduced from the array alone, because kvl_opt hides it in the optional arguments. A plain 0
// can thus pad a double array without making the deduction ambiguous.
template <kvl::kvl_element T, kvl_len_type L1, kvl_len_type L2>
inline void kvl_realloc(L1 len1, L2 len2, kvl::Array<T, 2>& rrax, int32_t& info, kvl_opt<T> pad = {},
                        kvl_opt<kvl_rk2_bound_t<L1, L2>> lb1 = {}, kvl_opt<kvl_rk2_bound_t<L1, L2>> lb2 = {}) {
  // The extents are widened to 64 bits here, but the name still records the widths the caller
  // used. With mixed widths the bounds are int32_t: an int64_t by int32_t call reports as "em" and
  // accepts only 4-byte lower bounds.
  info = kvi_realloc_rk2<T>(kvl::realloc_names::rk2<T, L1, L2>.view(), len1, len2, rrax, pad ? &*pad : nullptr,
                            lb1.value_or(1), lb2.value_or(1));
}
// Told apart from the single-array form by its third argument, a second array where the other has
// info. Both arrays must have the same element type, since T is deduced from each.
template <kvl::kvl_element T, kvl_len_type L>
inline void kvl_realloc(L len, kvl::Array<T, 1>& rrax, kvl::Array<T, 1>& y, int32_t& info, kvl_opt<T> pad = {}) {
  // One length and one pad value serve both arrays, and the single info does not say which of them
  // failed.
  info = kvi_realloc_two<T>(kvl::realloc_names::two<T, L>.view(), kvl::realloc_names::rk1<T, L>.view(), len, rrax, y,
                            pad ? &*pad : nullptr);
}
// The argument must be a std::optional itself: T is deduced from it, so a bare value does not
// match. There is no pad, so a caller that needs a certain value has to assign it after testing
// info.
template <kvl::kvl_element T>
inline void kvl_realloc(kvl_scalar<T>& rrax, int32_t& info) {
  info = kvi_realloc_s<T>(kvl::realloc_names::scalar<T>.view(), rrax);
}

// ---- kvl_ensure_size: grow v only when len does not fit ----
template <kvl::kvl_element T, kvl_len_type L>
inline void kvl_ensure_size(L len, kvl::Array<T, 1>& v, int32_t& info, kvl_opt<T> pad = {}, kvl_opt<L> addsz = {},
                            kvl_opt<L> newsz = {}) {
  // Fast path: nothing to grow and nothing pending (the idiom would only save and restore).
  if (len <= v.size() && !kvl_errstatus_fatal()) {
    // v is left wholly alone here: pad is not written and addsz and newsz are ignored, even if
    // given. An absent array counts as size 0, so a request for 0 elements succeeds and leaves it
    // absent. With a fatal error pending, the kernel is called even when len fits.
    info = 0;
    return;
  }
  // Local 64-bit copies, because the kernel takes pointers to int64_t while L may be int32_t. The
  // 0 for an omitted value is only a filler: the call below passes null in that case, so the
  // kernel never sees it.
  const int64_t add = addsz.value_or(0), nsz = newsz.value_or(0);
  // The optionals decide between pointer and null, not the values, so an addsz of 0 given by the
  // caller still arrives as given. The copies outlive the call, which is all the pointers need.
  info = kvi_ensure_grow<T>(kvl::realloc_names::ensure<T, L>.view(), kvl::realloc_names::rk1<T, L>.view(), len, v,
                            pad ? &*pad : nullptr, addsz ? &add : nullptr, newsz ? &nsz : nullptr);
}

// ---- Safe copy: vout gets the elements of vin with lower bounds 1 ----
template <kvl::kvl_element T>
inline void kvl_cpy(std::type_identity_t<kvl::StridedView<const T>> vin, kvl::Array<T, 1>& vout, int32_t& info) {
  // vin takes no part in deduction, so T comes from vout and anything convertible to a strided
  // view of const T is accepted, such as a row or section of a larger array.
  info = kvi_cpy_rk1<T>(vin, vout);
}
// An owned array matches this overload exactly, so callers need not build a view or name T.
template <kvl::kvl_element T>
inline void kvl_cpy(const kvl::Array<T, 1>& vin, kvl::Array<T, 1>& vout, int32_t& info) {
  // Only the data pointer and element count go on, so the source's lower bound is dropped: an
  // array with bounds 0 to 9 is seen as 10 elements. Use kvl_ab_cpy where the bounds matter.
  info = kvi_cpy_rk1<T>(kvl::StridedView<const T>(vin.data(), vin.size()), vout);
}
template <kvl::kvl_element T>
inline void kvl_cpy(std::type_identity_t<kvl::MatView<const T>> vin, kvl::Array<T, 2>& vout, int32_t& info) {
  info = kvi_cpy_rk2<T>(vin, vout);
}
// The rank-2 counterpart for owned arrays; T must be the same in source and destination, as no
// element conversion is offered.
template <kvl::kvl_element T>
inline void kvl_cpy(const kvl::Array<T, 2>& vin, kvl::Array<T, 2>& vout, int32_t& info) {
  // Just the two extents are given, with no separate column stride, since an owned array stores
  // its columns one after another without gaps.
  info = kvi_cpy_rk2<T>(kvl::MatView<const T>(vin.data(), vin.extent(1), vin.extent(2)), vout);
}

// ---- Copy keeping the bounds of vin; an absent vin leaves vout as it is ----
template <kvl::kvl_element T, int R>
inline void kvl_ab_cpy(const kvl::Array<T, R>& vin, kvl::Array<T, R>& vout, int32_t& info) {
  // R is deduced from both arrays, so a copy between different ranks does not compile.
  info = kvi_ab_cpy<T, R>(vin, vout);
}
// A scalar has no bounds to keep; this overload lets scalar members be copied under the same call
// and the same rule for an absent source as arrays.
template <kvl::kvl_element T>
inline void kvl_ab_cpy(const kvl_scalar<T>& vin, kvl_scalar<T>& vout, int32_t& info) {
  info = kvi_ab_cpy_s<T>(vin, vout);
}

// ---- Move: vout takes the storage and bounds of vin, which becomes absent ----
template <kvl::kvl_element T, int R>
inline void kvl_move_alloc(kvl::Array<T, R>& vin, kvl::Array<T, R>& vout, int32_t& info) {
  // Nothing is allocated in a move, so there is no failure to report; info is set just so that
  // callers can test it as after the other operations. Any earlier code in it is lost, so test
  // that first.
  info = 0;
  vout = std::move(vin);
}

// ---- Size queries: 0 for an absent array ----
template <kvl::kvl_element T>
inline int64_t kvl_size(const kvl::Array<T, 1>& vin) {
  // This is the number of elements, not the upper bound: bounds 0 to 9 give 10. Loops over an
  // array with a lower bound other than 1 must not use it as the last index.
  return vin.size();
}
// With dim, the extent of that dimension (dimensions other than 1 and 2 have extent 0).
template <kvl::kvl_element T>
inline int64_t kvl_size(const kvl::Array<T, 2>& vin, std::optional<int32_t> dim = {}) {
  // Tested before anything else so that an absent array gives 0 with or without dim, and extent is
  // never asked of it.
  if (!vin.allocated()) return 0;
  // Without dim the result is the total count: a 7 by 50 array gives 350, while dim = 2 gives 50.
  if (!dim) return vin.size();
  // The range test keeps other dimensions away from extent; dim = 0 or dim = 3 gives 0 rather than
  // an error, so a wrong dim looks like an empty array.
  return (*dim == 1 || *dim == 2) ? vin.extent(*dim) : 0;
}

// ---- The vector classes' setting: free communication buffers after use ----
void kvl_set_maybe_free_buffer(bool val);
// Neither this nor the setter takes a vector or a context, so the setting cannot be chosen for one
// object alone.
bool kvl_get_maybe_free_buffer();

// ---- Per-member names ----
#define KVL_REALLOC_MEMBER_NAMES(t, T)                                                                              \
  inline void kvl_r_m_##t##_rk1(int32_t len, kvl::Array1<T>& rrax, int32_t& info, std::optional<T> pad = {},        \
                                std::optional<int32_t> lb = {}) {                                                   \
    kvl_realloc<T, int32_t>(len, rrax, info, pad, lb);                                                              \
  }                                                                                                                 \
  inline void kvl_r_e_##t##_rk1(int64_t len, kvl::Array1<T>& rrax, int32_t& info, std::optional<T> pad = {},        \
                                std::optional<int64_t> lb = {}) {                                                   \
    kvl_realloc<T, int64_t>(len, rrax, info, pad, lb);                                                              \
  }                                                                                                                 \
  inline void kvl_r_m_##t##_rk2(int32_t len1, int32_t len2, kvl::Array2<T>& rrax, int32_t& info,                    \
                                std::optional<T> pad = {}, std::optional<int32_t> lb1 = {},                         \
                                std::optional<int32_t> lb2 = {}) {                                                  \
    kvl_realloc<T, int32_t, int32_t>(len1, len2, rrax, info, pad, lb1, lb2);                                        \
  }                                                                                                                 \
  inline void kvl_r_e_##t##_rk2(int64_t len1, int64_t len2, kvl::Array2<T>& rrax, int32_t& info,                    \
                                std::optional<T> pad = {}, std::optional<int64_t> lb1 = {},                         \
                                std::optional<int64_t> lb2 = {}) {                                                  \
    kvl_realloc<T, int64_t, int64_t>(len1, len2, rrax, info, pad, lb1, lb2);                                        \
  }                                                                                                                 \
  inline void kvl_r_em_##t##_rk2(int64_t len1, int32_t len2, kvl::Array2<T>& rrax, int32_t& info,                   \
                                 std::optional<T> pad = {}, std::optional<int32_t> lb1 = {},                        \
                                 std::optional<int32_t> lb2 = {}) {                                                 \
    kvl_realloc<T, int64_t, int32_t>(len1, len2, rrax, info, pad, lb1, lb2);                                        \
  }                                                                                                                 \
  inline void kvl_r_me_##t##_rk2(int32_t len1, int64_t len2, kvl::Array2<T>& rrax, int32_t& info,                   \
                                 std::optional<T> pad = {}, std::optional<int32_t> lb1 = {},                        \
                                 std::optional<int32_t> lb2 = {}) {                                                 \
    kvl_realloc<T, int32_t, int64_t>(len1, len2, rrax, info, pad, lb1, lb2);                                        \
  }                                                                                                                 \
  inline void kvl_r_m_2_##t##_rk1(int32_t len, kvl::Array1<T>& rrax, kvl::Array1<T>& y, int32_t& info,              \
                                  std::optional<T> pad = {}) {                                                      \
    kvl_realloc<T, int32_t>(len, rrax, y, info, pad);                                                               \
  }                                                                                                                 \
  inline void kvl_r_e_2_##t##_rk1(int64_t len, kvl::Array1<T>& rrax, kvl::Array1<T>& y, int32_t& info,              \
                                  std::optional<T> pad = {}) {                                                      \
    kvl_realloc<T, int64_t>(len, rrax, y, info, pad);                                                               \
  }                                                                                                                 \
  inline void kvl_r_##t##_s(kvl_scalar<T>& rrax, int32_t& info) { kvl_realloc<T>(rrax, info); }                    \
  inline void kvl_ensure_m_sz_##t##_rk1(int32_t len, kvl::Array1<T>& v, int32_t& info, std::optional<T> pad = {},   \
                                        std::optional<int32_t> addsz = {}, std::optional<int32_t> newsz = {}) {     \
    kvl_ensure_size<T, int32_t>(len, v, info, pad, addsz, newsz);                                                   \
  }                                                                                                                 \
  inline void kvl_ensure_e_sz_##t##_rk1(int64_t len, kvl::Array1<T>& v, int32_t& info, std::optional<T> pad = {},   \
                                        std::optional<int64_t> addsz = {}, std::optional<int64_t> newsz = {}) {     \
    kvl_ensure_size<T, int64_t>(len, v, info, pad, addsz, newsz);                                                   \
  }                                                                                                                 \
  inline void kvl_cpy_##t##_rk1(kvl::StridedView<const T> vin, kvl::Array1<T>& vout, int32_t& info) {               \
    kvl_cpy<T>(vin, vout, info);                                                                                    \
  }                                                                                                                 \
  inline void kvl_cpy_##t##_rk2(kvl::MatView<const T> vin, kvl::Array2<T>& vout, int32_t& info) {                   \
    kvl_cpy<T>(vin, vout, info);                                                                                    \
  }                                                                                                                 \
  inline void kvl_ab_cpy_##t##_rk1(const kvl::Array1<T>& vin, kvl::Array1<T>& vout, int32_t& info) {                \
    kvl_ab_cpy<T, 1>(vin, vout, info);                                                                              \
  }                                                                                                                 \
  inline void kvl_ab_cpy_##t##_rk2(const kvl::Array2<T>& vin, kvl::Array2<T>& vout, int32_t& info) {                \
    kvl_ab_cpy<T, 2>(vin, vout, info);                                                                              \
  }                                                                                                                 \
  inline void kvl_ab_cpy_##t##_s(const kvl_scalar<T>& vin, kvl_scalar<T>& vout, int32_t& info) {                    \
    kvl_ab_cpy<T>(vin, vout, info);                                                                                 \
  }                                                                                                                 \
  inline void kvl_move_alloc_##t##_rk1(kvl::Array1<T>& vin, kvl::Array1<T>& vout, int32_t& info) {                  \
    kvl_move_alloc<T, 1>(vin, vout, info);                                                                          \
  }                                                                                                                 \
  inline void kvl_move_alloc_##t##_rk2(kvl::Array2<T>& vin, kvl::Array2<T>& vout, int32_t& info) {                  \
    kvl_move_alloc<T, 2>(vin, vout, info);                                                                          \
  }                                                                                                                 \
  inline int64_t kvl_size_##t##_rk1(const kvl::Array1<T>& vin) { return kvl_size<T>(vin); }                        \
  inline int64_t kvl_size_##t##_rk2(const kvl::Array2<T>& vin, std::optional<int32_t> dim = {}) {                   \
    return kvl_size<T>(vin, dim);                                                                                   \
  }

// The first argument is pasted into the names and must equal the type's letter in the type traits,
// or a wrapper would report failures under another name than its own. In kvl_r_m_m_rk1 the first m
// is the length width and the second the element type. The wrappers spell out the template
// arguments, so their length types fix the form called. The expansions are complete function
// definitions, hence no semicolons.
KVL_REALLOC_MEMBER_NAMES(m, int32_t)
KVL_REALLOC_MEMBER_NAMES(e, int64_t)
KVL_REALLOC_MEMBER_NAMES(s, float)
KVL_REALLOC_MEMBER_NAMES(d, double)
KVL_REALLOC_MEMBER_NAMES(c, std::complex<float>)
KVL_REALLOC_MEMBER_NAMES(z, std::complex<double>)
#undef KVL_REALLOC_MEMBER_NAMES
