// The stable order of integer keys by a least-significant-digit radix sort of (key, position)
// entries, for the merge-sort kernels and drivers. Included by the sort sources only.
//
// Each key is mapped to an unsigned image that is ascending in the order's sense (tied keys
// have equal images), less the smallest image, so the number of digit passes follows the
// spread of the keys: 1..n sorts in two passes of at most 11 bits, random 32-bit keys in
// three. Passes whose digit is the same for all keys are skipped. Every pass is stable, so
// tied keys keep the order of their positions: the order is the one the list merge gives.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/serial/sort/kvl_sort_keys.hpp"

namespace kvl::msort {

// Below this many keys the list merge is used: the digit counts would cost more than the sort.
inline constexpr int64_t radix_min_keys = 64;

// A key and the position (1-based) it stood at.
template <class T>
struct Entry {
  T key;
  uint32_t pos;
};

// Two buffers of n entries, or none when they could not be had (no exception).
template <class T>
struct RadixWork {
  std::unique_ptr<Entry<T>[]> block;
  Entry<T>* a = nullptr;
  Entry<T>* b = nullptr;

  explicit RadixWork(int64_t n) {
    if (alloc_fault::take_failure()) return;
    block.reset(new (std::nothrow) Entry<T>[2 * static_cast<std::size_t>(n)]);
    if (block) a = block.get(), b = block.get() + n;
  }
  explicit operator bool() const { return block != nullptr; }
};

// The unsigned image of a key: a is in order before b exactly when image(a) <= image(b).
template <class T, KeyOrder O>
std::make_unsigned_t<T> image(T a) {
  return KeyRelation<T, O>::image(a);
}

// Whether each key is in order before the next (n-1 comparisons when they are), else the
// least and greatest image.
template <class U>
struct KeyScan {
  bool in_order;
  U lo, hi;
};

template <KeyOrder O, class T, class KA>
KeyScan<std::make_unsigned_t<T>> scan_keys(int64_t n, KA k) {
  using U = std::make_unsigned_t<T>;
  int64_t i = 1;
  while (i < n && image<T, O>(k[i - 1]) <= image<T, O>(k[i])) ++i;
  if (i >= n) return {true, 0, 0};
  U lo = image<T, O>(k[0]), hi = lo;
  for (int64_t j = 1; j < n; ++j) {
    const U u = image<T, O>(k[j]);
    lo = u < lo ? u : lo;
    hi = u > hi ? u : hi;
  }
  return {false, lo, hi};
}

// Sorts the entries (k[p-1], p), p = 1..n, stably by image less s.lo (n >= 2, keys not all
// tied). Returns the buffer, a or b, that holds them in order.
template <KeyOrder O, class T, class KA>
Entry<T>* radix_order(int64_t n, KA k, const KeyScan<std::make_unsigned_t<T>>& s, Entry<T>* a, Entry<T>* b) {
  using U = std::make_unsigned_t<T>;
  // Digits of up to 11 bits; up to 8 for short inputs, whose counts would outweigh the keys.
  constexpr int max_digit = 11;
  constexpr int max_passes = (8 * sizeof(T) + 7) / 8;
  const int digit = n < (int64_t{1} << 16) ? 8 : max_digit;
  const int bits = std::bit_width(static_cast<U>(s.hi - s.lo));
  const int passes = (bits + digit - 1) / digit;
  const int width = (bits + passes - 1) / passes;
  const U mask = (U(1) << width) - 1;
  const std::size_t buckets = std::size_t{1} << width;
  uint32_t count[max_passes][std::size_t{1} << max_digit];
  for (int d = 0; d < passes; ++d) std::memset(count[d], 0, buckets * sizeof(uint32_t));
  for (int64_t i = 0; i < n; ++i) {
    const U u = image<T, O>(k[i]) - s.lo;
    for (int d = 0; d < passes; ++d) ++count[d][(u >> (d * width)) & mask];
  }
  const U first = image<T, O>(k[0]) - s.lo;
  Entry<T>* src = nullptr;  // null: the entries are still to be built from k
  Entry<T>* dst = a;
  for (int d = 0; d < passes; ++d) {
    const int shift = d * width;
    uint32_t* c = count[d];
    if (c[(first >> shift) & mask] == static_cast<uint64_t>(n)) continue;  // one digit for all
    uint32_t sum = 0;
    for (std::size_t j = 0; j < buckets; ++j) {
      const uint32_t cj = c[j];
      c[j] = sum;
      sum += cj;
    }
    if (src == nullptr) {
      for (int64_t i = 0; i < n; ++i) {
        const T key = k[i];
        dst[c[((image<T, O>(key) - s.lo) >> shift) & mask]++] = {key, static_cast<uint32_t>(i + 1)};
      }
    } else {
      for (int64_t i = 0; i < n; ++i) {
        const Entry<T> e = src[i];
        dst[c[((image<T, O>(e.key) - s.lo) >> shift) & mask]++] = e;
      }
    }
    src = dst;
    dst = dst == a ? b : a;
  }
  return src;
}

}  // namespace kvl::msort
