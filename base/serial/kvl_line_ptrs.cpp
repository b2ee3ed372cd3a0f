// Line pointers from coordinate entries in line order, and lines from pointers.
//
// The pointers come from end positions, not from counts: each inside entry k stores k + 2 into
// the slot of its line (ptr[l] is the position after line l's last entry, 1-based), so in line
// order the last store of a line wins; a running maximum from ptr[0] = 1 then gives the empty
// lines their pointers. No slot is read while the entries are walked, so consecutive entries of
// one line do not wait on each other as increments of a count would; an entry outside stores
// into ptr[0], which is set last. The checks of a block of entries run first, in a loop of
// their own without stores (vectorised); the stores follow while the block is in cache.
#include "korvel/base/serial/kvl_line_ptrs.hpp"

#include <algorithm>
#include <complex>
#include <cstdint>
#include <type_traits>

#include "korvel/base/serial/kvl_kernel_util.hpp"

namespace kvl::line_ptrs {

namespace {

template <class I>
using U = std::make_unsigned_t<I>;

// 1 <= x <= n, as one unsigned compare.
template <class I>
inline bool within(I x, U<I> n) {
  return static_cast<U<I>>(static_cast<U<I>>(x) - 1) < n;
}

// ptr[0] = 1, and each line without entries (slot 0) points where the line before ends.
template <class I>
void close_empty_lines(I nlines, I* ptr) {
  I top = 1;
  ptr[0] = 1;
  for (I l = 1; l <= nlines; ++l) {
    top = std::max(top, ptr[l]);
    ptr[l] = top;
  }
}

// Whether an inside entry's line is below the line of an earlier inside entry.
template <class I>
bool inside_lines_decrease(int64_t nz, const I* line, const I* idx, U<I> nl, U<I> ni) {
  I prev = 0;
  for (int64_t k = 0; k < nz; ++k) {
    if (!within(line[k], nl) || !within(idx[k], ni)) continue;
    if (line[k] < prev) return true;
    prev = line[k];
  }
  return false;
}

// The flags of a block of n >= 1 entries: *out whether one is outside, *down whether a line
// is below the one before it (`before` for the first). No branch and no store in the loop, so
// it is built for the widest instruction set in use.
template <class I>
void block_flags(const I* line, const I* idx, int64_t n, U<I> nl, U<I> ni, I before, unsigned* out_p,
                 unsigned* down_p) {
  unsigned out = (within(line[0], nl) && within(idx[0], ni)) ? 0u : 1u;
  unsigned down = line[0] < before ? 1u : 0u;
  for (int64_t k = 1; k < n; ++k) {
    out |= (static_cast<U<I>>(static_cast<U<I>>(line[k]) - 1) >= nl ? 1u : 0u) |
           (static_cast<U<I>>(static_cast<U<I>>(idx[k]) - 1) >= ni ? 1u : 0u);
    down |= line[k] < line[k - 1] ? 1u : 0u;
  }
  *out_p = out;
  *down_p = down;
}

// Entries per block: the block's lines stay in the first-level cache between its two passes.
constexpr int64_t block = 2048;

}  // namespace

template <class I>
order scan(int64_t nz, const I* line, const I* idx, I nlines, I nidx, I* ptr) {
  std::fill_n(ptr + 1, nlines, I(0));
  const U<I> nl = static_cast<U<I>>(nlines), ni = static_cast<U<I>>(std::max<I>(nidx, 0));
  const auto flags = isa_variants<&block_flags<I>, kernel_isa::avx512>::at[static_cast<int>(active_kernel_isa())];
  // Per block: the flags, then the end positions; a block with an entry outside stores those
  // into ptr[0]. The order is that of consecutive entries, exact while all are inside (a
  // decrease then ends the scan), refined below otherwise.
  unsigned out = 0, down = 0;
  for (int64_t b = 0; b < nz; b += block) {
    const int64_t n = std::min(block, nz - b);
    unsigned o = 0, d = 0;
    flags(line + b, idx + b, n, nl, ni, b > 0 ? line[b - 1] : line[0], &o, &d);
    down |= d;
    if (down != 0 && out == 0 && o == 0) return order::out_of_order;
    out |= o;
    const I* lb = line + b;
    I* p = ptr;
    const I start = static_cast<I>(b + 2);
    if (o == 0) {
      // The next block's entries are fetched meanwhile, so its checks find them in cache.
      const I* nl_next = line + b + n;
      const I* ni_next = idx + b + n;
      const int64_t ahead = std::min(block, nz - b - n);
      int64_t k = 0;
      for (; k < n; ++k) {
        if ((k & 15) == 0 && k < ahead) {
          __builtin_prefetch(nl_next + k);
          __builtin_prefetch(ni_next + k);
        }
        p[lb[k]] = static_cast<I>(start + k);
      }
    } else {
      const I* xb = idx + b;
      for (int64_t k = 0; k < n; ++k) p[within(lb[k], nl) && within(xb[k], ni) ? lb[k] : 0] = static_cast<I>(start + k);
    }
  }
  if (down != 0 && inside_lines_decrease(nz, line, idx, nl, ni)) return order::out_of_order;
  if (out != 0) return order::outside;
  close_empty_lines(nlines, ptr);
  return order::in_order;
}

template <class V, class I>
int64_t compact(int64_t nz, const I* line, I* idx, V* val, I nlines, I nidx, I* ptr) {
  std::fill_n(ptr + 1, nlines, I(0));
  const U<I> nl = static_cast<U<I>>(nlines), ni = static_cast<U<I>>(std::max<I>(nidx, 0));
  int64_t q = 0;
  for (int64_t k = 0; k < nz; ++k) {
    const I r = line[k], c = idx[k];
    if (!within(r, nl) || !within(c, ni)) continue;
    idx[q] = c;
    val[q] = val[k];
    ptr[r] = static_cast<I>(q + 2);
    ++q;
  }
  close_empty_lines(nlines, ptr);
  return q;
}

template <class I>
void fill_lines(I nlines, const I* ptr, int64_t nz, I* line) {
  int64_t pos = 0;
  for (I l = 1; l <= nlines; ++l) {
    const int64_t end = std::clamp<int64_t>(static_cast<int64_t>(ptr[l]) - 1, pos, nz);
    std::fill(line + pos, line + end, l);
    pos = end;
  }
}

template <class I>
I nonempty(I nlines, const I* ptr, I* list) {
  // Every line is written to the next free slot, which is kept only when the line holds a
  // position: no branch on the pointers, and no slot written past the count.
  int64_t k = 0;
  I prev = nlines > 0 ? ptr[0] : I(0);
  for (I l = 1; l <= nlines; ++l) {
    const I cur = ptr[l];
    list[k] = l;
    k += static_cast<int64_t>(cur > prev);
    prev = cur;
  }
  return static_cast<I>(k);
}

#define KVL_LINE_PTRS_INSTANTIATE_I(I)                                \
  template order scan<I>(int64_t, const I*, const I*, I, I, I*);      \
  template void fill_lines<I>(I, const I*, int64_t, I*);              \
  template I nonempty<I>(I, const I*, I*);
#define KVL_LINE_PTRS_INSTANTIATE_V(V)                                                                       \
  template int64_t compact<V, int32_t>(int64_t, const int32_t*, int32_t*, V*, int32_t, int32_t, int32_t*); \
  template int64_t compact<V, int64_t>(int64_t, const int64_t*, int64_t*, V*, int64_t, int64_t, int64_t*);
KVL_LINE_PTRS_INSTANTIATE_I(int32_t)
KVL_LINE_PTRS_INSTANTIATE_I(int64_t)
KVL_LINE_PTRS_INSTANTIATE_V(float)
KVL_LINE_PTRS_INSTANTIATE_V(double)
KVL_LINE_PTRS_INSTANTIATE_V(std::complex<float>)
KVL_LINE_PTRS_INSTANTIATE_V(std::complex<double>)
#undef KVL_LINE_PTRS_INSTANTIATE_V
#undef KVL_LINE_PTRS_INSTANTIATE_I

}  // namespace kvl::line_ptrs
