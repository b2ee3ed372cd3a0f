// Helpers of the merge-sort tests: one call per key width, the reference order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <type_traits>
#include <vector>

#include "korvel/base/modules/infra/kvl_views.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/serial/sort/kvl_msort.hpp"

namespace msort_test {

using Widths = ::testing::Types<int32_t, int64_t>;

// The view points into the vector without owning it, so it must not be used after the vector is
// resized or destroyed.
template <class T>
kvl::StridedView<T> view(std::vector<T>& v) {
  return {v.data(), static_cast<int64_t>(v.size())};
}

template <class T>
void msort(std::vector<T>& x, int32_t dir = kvl_sort_up_) {
  if constexpr (std::is_same_v<T, int32_t>)
    kvl_mmsort(view(x), dir);
  else
    kvl_emsort(view(x), dir);
}
// Each view takes its own vector's length, so a test can pass an ix shorter or longer than x and
// reach the length check.
template <class T>
void msort(std::vector<T>& x, std::vector<T>& ix, int32_t dir = kvl_sort_up_, int32_t flag = kvl_sort_ovw_idx_) {
  if constexpr (std::is_same_v<T, int32_t>)
    kvl_mmsort(view(x), view(ix), dir, flag);
  else
    kvl_emsort(view(x), view(ix), dir, flag);
}
template <class T>
T msort_u(std::vector<T>& x, int32_t dir = kvl_sort_up_) {
  // No count can be -1, so a routine that leaves nout unset is noticed.
  T nout = -1;
  if constexpr (std::is_same_v<T, int32_t>)
    kvl_mmsort_u(view(x), nout, dir);
  else
    kvl_emsort_u(view(x), nout, dir);
  return nout;
}
// The kernel of a direction, by width.
template <class T>
void kernel(int32_t dir, int32_t n, const T* k, T* l, int32_t& iret) {
  // Only the branch for T is compiled; the other would not accept these pointer types. l must have
  // room for n + 2 entries. Any direction without a case of its own ends in the descending
  // magnitude kernel.
  if constexpr (std::is_same_v<T, int32_t>) {
    switch (dir) {
      case kvl_sort_up_: return kvi_m_msort_up(n, k, l, iret);
      case kvl_sort_down_: return kvi_m_msort_dw(n, k, l, iret);
      case kvl_asort_up_: return kvi_m_amsort_up(n, k, l, iret);
      default: return kvi_m_amsort_dw(n, k, l, iret);
    }
  } else {
    switch (dir) {
      case kvl_sort_up_: return kvi_e_msort_up(n, k, l, iret);
      case kvl_sort_down_: return kvi_e_msort_dw(n, k, l, iret);
      case kvl_asort_up_: return kvi_e_amsort_up(n, k, l, iret);
      default: return kvi_e_amsort_dw(n, k, l, iret);
    }
  }
}

template <class T>
bool isaperm(T n, const T* eip) {
  if constexpr (std::is_same_v<T, int32_t>)
    return kvl_misaperm(n, eip);
  else
    return kvl_eisaperm(n, eip);
}

// Magnitude without overflow: the most negative key has the largest one.
template <class T>
std::make_unsigned_t<T> mag(T a) {
  using U = std::make_unsigned_t<T>;
  // The subtraction is done unsigned, where it wraps: for the int32_t minimum, U(a) is 2^31 and 0
  // - 2^31 is again 2^31. Negating a itself would overflow.
  return a < 0 ? U(0) - U(a) : U(a);
}

// 0-based positions of the keys in stable order, by std::stable_sort.
template <class T>
std::vector<int64_t> stable_order(const std::vector<T>& k, int32_t dir) {
  std::vector<int64_t> p(k.size());
  std::iota(p.begin(), p.end(), 0);
  // The comparison must be strict, since std::stable_sort requires equal keys to compare false
  // both ways. For {2, 1, 2, 1} ascending the result is 1, 3, 0, 2; the library's index arrays
  // hold these positions plus one.
  auto strictly = [&](int64_t a, int64_t b) {
    switch (dir) {
      case kvl_sort_up_: return k[a] < k[b];
      case kvl_sort_down_: return k[a] > k[b];
      case kvl_asort_up_: return mag(k[a]) < mag(k[b]);
      default: return mag(k[a]) > mag(k[b]);
    }
  };
  std::stable_sort(p.begin(), p.end(), strictly);
  return p;
}

// The newest record, popped off the stack.
struct Record {
  int32_t code = 0;
  kvl::RoutineName routine;
  std::array<int64_t, 5> ints{};
  kvl::ErrorText text;
};
// Removes the record from the stack, so repeated calls walk from the outermost routine's record to
// the innermost.
inline Record pop_record() {
  Record r;
  kvl_errpop(r.code, r.routine, r.ints, r.text);
  return r;
}

// Leftover records are dropped before the test and after it. The return action lets a failing call
// come back, so tests can inspect its records.
struct ErrorAction0 : ::testing::Test {
  void SetUp() override {
    kvl_clean_errstack();
    kvl_set_erraction(kvl_act_ret_);
    kvl_set_errverbosity(1);
  }
  void TearDown() override { kvl_clean_errstack(); }
};

// The directions the merge sort accepts. Others, such as kvl_lsort_up_, are rejected with code 30.
inline constexpr int32_t kDirs[] = {kvl_sort_up_, kvl_sort_down_, kvl_asort_up_, kvl_asort_down_};

}  // namespace msort_test
