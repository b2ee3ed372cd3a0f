// The stable order of integer keys by a least-significant-digit radix sort of (key, position)
// entries, for the merge-sort kernels and drivers and the COO fix. Included by those sources only.
//
// Each key is mapped to an unsigned image that is ascending in the order's sense (tied keys
// have equal images), less the smallest image, so the number of digit passes follows the
// spread of the keys: a spread of 2^24 over 10^5 keys sorts in two passes of 12 bits, random
// 32-bit keys in three. Passes whose digit is the same for all keys are skipped. Every pass
// is stable, so tied keys keep the order of their positions: the order is the one the list
// merge gives.
//
// 8-byte keys whose spread and positions fit in 64 bits together (the magnitude orders keep
// the sign too) are sorted as one word each, the key offset above the position: half the bytes
// of an entry. The digit passes read the key bits only, so the order is the same. The caller
// reads the result through RadixRun, in one loop specialised for each representation.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/auxil/kvl_scratch.hpp"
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

// Room for two buffers of n entries (the thread's scratch block), or none when it could not be
// had (no exception). Packed words take the first half only.
template <class T>
struct RadixWork {
  std::optional<scratch::Lease> block;
  int64_t n = 0;

  explicit RadixWork(int64_t n) : n(n) {
    if (alloc_fault::take_failure()) return;
    block.emplace(2 * static_cast<std::size_t>(n) * sizeof(Entry<T>));
  }
  explicit operator bool() const { return block && *block; }
  // Buffer i (0 or 1) of n elements E.
  template <class E>
  E* buffer(int i) const {
    return reinterpret_cast<E*>(block->data()) + i * n;
  }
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

// How a representation builds, reads and digits its elements. bits(e) >> base holds the key
// offset, image - lo; the caller may store its own value of T in an element it has read.
template <class T, KeyOrder O>
struct EntryCodec {
  using Key = T;
  using U = std::make_unsigned_t<T>;
  using Elem = Entry<T>;
  static constexpr int base = 0;
  U lo;

  U offset(T key) const { return image<T, O>(key) - lo; }
  Elem make(T key, U, int64_t i) const { return {key, static_cast<uint32_t>(i + 1)}; }
  U bits(const Elem& e) const { return offset(e.key); }
  T key(const Elem& e) const { return e.key; }
  uint32_t pos(const Elem& e) const { return e.pos; }
  static void stash(Elem& e, T v) { e.key = v; }
  static T stashed(const Elem& e) { return e.key; }
};

// One word: the key offset above `base` bits, the key's sign next (magnitude orders: the
// image lost it), the position in the low pos_bits.
template <class T, KeyOrder O>
struct PackedCodec {
  static_assert(sizeof(T) == sizeof(uint64_t));
  using Key = T;
  using U = uint64_t;
  using Elem = uint64_t;
  using R = KeyRelation<T, O>;
  static constexpr int sign_bits = R::by_magnitude ? 1 : 0;
  U lo;
  int pos_bits;
  int base;

  PackedCodec(U lo, int pos_bits) : lo(lo), pos_bits(pos_bits), base(pos_bits + sign_bits) {}
  U offset(T key) const { return image<T, O>(key) - lo; }
  Elem make(T key, U off, int64_t i) const {
    Elem w = off << base | static_cast<U>(i + 1);
    if constexpr (sign_bits != 0) w |= static_cast<U>(key < 0) << pos_bits;
    return w;
  }
  U bits(Elem w) const { return w; }
  T key(Elem w) const { return R::from_image((w >> base) + lo, ((w >> pos_bits) & 1) != 0); }
  uint32_t pos(Elem w) const { return static_cast<uint32_t>(w & ((U(1) << pos_bits) - 1)); }
  static void stash(Elem& w, T v) { w = static_cast<U>(v); }
  static T stashed(Elem w) { return static_cast<T>(w); }
};

// The sorted elements: key(i) and pos(i) (1-based) of the i-th in order; stash(i, v) keeps a
// value of the caller's in place of element i once it has been read, stashed(i) gives it back.
template <class C>
struct RadixRun {
  using T = typename C::Key;
  typename C::Elem* e;
  C c;

  T key(int64_t i) const { return c.key(e[i]); }
  uint32_t pos(int64_t i) const { return c.pos(e[i]); }
  void stash(int64_t i, T v) const { C::stash(e[i], v); }
  T stashed(int64_t i) const { return C::stashed(e[i]); }
};

// The digit width: 8 bits for short inputs, whose counts would outweigh the keys; 12 bits while
// a buffer stays within 4 MiB, whose 4096 scatter targets stay in cache; 10 bits beyond.
inline constexpr int64_t radix_long_keys = int64_t{1} << 16;
inline constexpr std::size_t radix_cached_bytes = std::size_t{1} << 22;
inline constexpr int radix_digits[] = {8, 10, 12};
inline int radix_digit(int64_t n, std::size_t elem_bytes) {
  if (n < radix_long_keys) return 8;
  return static_cast<std::size_t>(n) * elem_bytes <= radix_cached_bytes ? 12 : 10;
}

struct RadixPasses {
  int passes, width;  // passes of width bits each cover the offsets' bits
};
inline RadixPasses radix_passes(int bits, int digit) {
  const int passes = (bits + digit - 1) / digit;
  return {passes, (bits + passes - 1) / passes};
}

// Counts for every pass at once: passes << width of them, at most this many.
template <class T>
constexpr std::size_t radix_count_room() {
  std::size_t room = 0;
  for (int bits = 1; bits <= 8 * static_cast<int>(sizeof(T)); ++bits)
    for (int digit : radix_digits) {
      const RadixPasses p = radix_passes(bits, digit);
      room = std::max(room, static_cast<std::size_t>(p.passes) << p.width);
    }
  return room;
}

// Counts the digits of every pass in one sweep over the keys; P passes, or `passes` when P is 0.
template <int P, class C, class KA>
void count_digits(int64_t n, KA k, const C& c, int passes, int width, uint32_t* count) {
  using U = typename C::U;
  const U mask = (U(1) << width) - 1;
  if constexpr (P > 0) passes = P;
  for (int64_t i = 0; i < n; ++i) {
    const U u = c.offset(k[i]);
    for (int d = 0; d < passes; ++d) ++count[(static_cast<std::size_t>(d) << width) + ((u >> (d * width)) & mask)];
  }
}

// Sorts the elements of (k[i], i + 1), i < n, stably by the key offset of `bits` bits (at least
// 1) into a or b; returns the one that holds them in order.
template <class C, class KA>
typename C::Elem* digit_passes(int64_t n, KA k, const C c, int bits, typename C::Elem* a, typename C::Elem* b) {
  using U = typename C::U;
  using Elem = typename C::Elem;
  const auto [passes, width] = radix_passes(bits, radix_digit(n, sizeof(Elem)));
  const U mask = (U(1) << width) - 1;
  const std::size_t buckets = std::size_t{1} << width;
  uint32_t count[radix_count_room<typename C::Key>()];
  std::memset(count, 0, (static_cast<std::size_t>(passes) << width) * sizeof(uint32_t));
  switch (passes) {  // the usual pass counts unrolled
    case 1: count_digits<1>(n, k, c, passes, width, count); break;
    case 2: count_digits<2>(n, k, c, passes, width, count); break;
    case 3: count_digits<3>(n, k, c, passes, width, count); break;
    default: count_digits<0>(n, k, c, passes, width, count);
  }
  const U first = c.offset(k[0]);
  Elem* src = nullptr;  // null: the elements are still to be built from k
  Elem* dst = a;
  for (int d = 0; d < passes; ++d) {
    const int shift = d * width;
    uint32_t* cd = count + (static_cast<std::size_t>(d) << width);
    if (cd[(first >> shift) & mask] == static_cast<uint64_t>(n)) continue;  // one digit for all
    uint32_t sum = 0;
    for (std::size_t j = 0; j < buckets; ++j) {
      const uint32_t cj = cd[j];
      cd[j] = sum;
      sum += cj;
    }
    if (src == nullptr) {
      for (int64_t i = 0; i < n; ++i) {
        const auto key = k[i];
        const U u = c.offset(key);
        dst[cd[(u >> shift) & mask]++] = c.make(key, u, i);
      }
    } else {
      const int at = c.base + shift;
      for (int64_t i = 0; i < n; ++i) {
        const Elem e = src[i];
        dst[cd[(c.bits(e) >> at) & mask]++] = e;
      }
    }
    src = dst;
    dst = dst == a ? b : a;
  }
  return src;
}

// Sorts (k[p-1], p), p = 1..n, stably by image less s.lo (n >= 2, keys not all tied) in w, and
// calls fn(run) with the RadixRun of the result: once, for the representation chosen.
template <KeyOrder O, class T, class KA, class Fn>
void radix_order(int64_t n, KA k, const KeyScan<std::make_unsigned_t<T>>& s, const RadixWork<T>& w, Fn&& fn) {
  using U = std::make_unsigned_t<T>;
  const int bits = std::bit_width(static_cast<U>(s.hi - s.lo));
  if constexpr (sizeof(T) == sizeof(uint64_t)) {
    const PackedCodec<T, O> c(s.lo, std::bit_width(static_cast<uint64_t>(n)));
    if (bits + c.base <= 64) {
      uint64_t* a = w.template buffer<uint64_t>(0);
      fn(RadixRun<PackedCodec<T, O>>{digit_passes(n, k, c, bits, a, a + n), c});
      return;
    }
  }
  const EntryCodec<T, O> c{s.lo};
  fn(RadixRun<EntryCodec<T, O>>{
      digit_passes(n, k, c, bits, w.template buffer<Entry<T>>(0), w.template buffer<Entry<T>>(1)), c});
}

}  // namespace kvl::msort
