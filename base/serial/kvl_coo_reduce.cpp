// The COO norm, sum, diagonal and scaling passes (kvl_coo_reduce.hpp).
#include "korvel/base/serial/kvl_coo_reduce.hpp"

#include <complex>
#include <cstdlib>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_mul_inline.hpp"

namespace kvl::coo_reduce {

namespace {

// f(std::true_type) for columns, f(std::false_type) for rows: one loop per direction.
template <class F>
inline void by_direction(bool bycols, F f) {
  // The direction reaches f as a type, so the choice of index array inside the lambdas is a
  // constant in each instantiation.
  if (bycols) {
    f(std::true_type{});
  } else {
    f(std::false_type{});
  }
}

// The maximum of w(0:n) in four independent lanes (the maximum does not depend on the order).
template <class R>
R max_over(const R* w, int64_t n) {
  max_of<R> m[4];
  int64_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (int l = 0; l < 4; ++l) m[l].add(w[i + l]);
  // The up to three values left over go to lane 0: with n = 10 the blocks end at i = 8, and w[8]
  // and w[9] are added here.
  for (; i < n; ++i) m[0].add(w[i]);
  // A lane that saw no number still holds minus infinity and cannot win the merge. Its NaN flag is
  // merged separately because res does not carry it.
  for (int l = 1; l < 4; ++l) m[0].add(m[l].res), m[0].nan |= m[l].nan;
  return m[0].get();
}

}  // namespace

template <class V>
real_t<V> max_modulus(const V* val, int64_t n, bool unit) {
  max_of<real_t<V>> m;
  // As a candidate, the 1 also makes an empty matrix with unit diagonal give 1 instead of 0.
  if (unit) m.add(real_t<V>(1));
  for (int64_t k = 0; k < n; ++k) m.add(std::abs(val[k]));
  return m.get();
}

// Sums each run of equal row indices in one scalar. The entries of a row must be consecutive: a
// row split into two runs would yield two partial sums and be counted twice in seen.
template <class V, class I>
real_t<V> runs_norm(triplets<V, I> a, real_t<V> start) {
  max_of<real_t<V>> m;
  int64_t seen = 0, k = 0;
  while (k < a.nz) {
    const I r = a.ia[k];
    real_t<V> acc = start;
    for (; k < a.nz && a.ia[k] == r; ++k)
      if (inside(a.ja[k], a.ncols)) acc += std::abs(a.val[k]);
    // A run whose row lies outside is still walked to its end, but is neither a candidate nor
    // counted.
    if (inside(r, a.nrows)) m.add(acc), ++seen;
  }
  // Fewer runs than rows means some row is empty, and its sum is just start. With 3 rows and
  // entries in rows 1, 1, 3, seen is 2, so start joins the maximum.
  if (seen < a.nrows) m.add(start);
  return m.get();
}

template <class V, class I>
real_t<V> line_norm(triplets<V, I> a, bool bycols, real_t<V> start, real_t<V>* w) {
  const int64_t n = bycols ? a.ncols : a.nrows;
  // Presetting the whole of w makes lines without entries take part in the maximum with start.
  fill_start(w, n, start);
  by_direction(bycols, [&](auto cols) {
    // line picks the index that selects the sum; both indices are still tested below, since either
    // one outside excludes the entry.
    const I* line = cols ? a.ja : a.ia;
    for (int64_t k = 0; k < a.nz; ++k)
      if (inside(a.ia[k], a.nrows) && inside(a.ja[k], a.ncols)) w[line[k] - 1] += std::abs(a.val[k]);
  });
  return max_over(w, n);
}

// The entries are checked against the matrix dimensions, not against n, so d must cover all
// columns with bycols and all rows otherwise.
template <bool Abs, class V, class I, class D>
void line_sums(triplets<V, I> a, bool bycols, D start, D* d, int64_t n) {
  fill_start(d, n, start);
  by_direction(bycols, [&](auto cols) {
    const I* line = cols ? a.ja : a.ia;
    for (int64_t k = 0; k < a.nz; ++k) {
      if (!inside(a.ia[k], a.nrows) || !inside(a.ja[k], a.ncols)) continue;
      // Decided at compile time because D is the real type with Abs, and a complex value could not
      // be added to it.
      if constexpr (Abs) {
        d[line[k] - 1] += std::abs(a.val[k]);
      } else {
        d[line[k] - 1] += a.val[k];
      }
    }
  });
}

template <class V, class I>
void diagonal(triplets<V, I> a, V* d, int64_t mnm) {
  fill_start(d, mnm, V{});
  // Assigning instead of adding is what lets a later duplicate replace an earlier one. With equal
  // indices, one range test covers both, and it guards the write to d.
  for (int64_t k = 0; k < a.nz; ++k)
    if (a.ia[k] == a.ja[k] && inside(a.ia[k], mnm)) d[a.ia[k] - 1] = a.val[k];
}

template <class V, class I>
void scale_lines(const I* ia, const I* ja, V* val, int64_t nz, int64_t nrows, int64_t ncols, bool bycols,
                 const V* d) {
  by_direction(bycols, [&](auto cols) {
    const I* line = cols ? ja : ia;
    // d is indexed only after both tests pass, so entries outside keep their value and never cause
    // a read beyond d.
    for (int64_t k = 0; k < nz; ++k)
      if (inside(ia[k], nrows) && inside(ja[k], ncols)) val[k] = mul(val[k], d[line[k] - 1]);
  });
}

// Scales every stored value, wherever its indices point; without PlusId the index arrays are not
// read at all. The one is added after scaling, so a diagonal 3 with d = 2 becomes 7. It reaches
// stored entries only: a diagonal position without an entry gets none.
template <bool PlusId, class V, class I>
void scale_all(const I* ia, const I* ja, V* val, int64_t nz, int64_t mnm, V d) {
  for (int64_t k = 0; k < nz; ++k) {
    val[k] = mul(val[k], d);
    if constexpr (PlusId) {
      if (ia[k] == ja[k] && inside(ia[k], mnm)) val[k] += V(1);
    }
  }
}

// line_sums appears twice because its result type differs: real for the sums of moduli, V for the
// plain sums.
#define KVL_COO_REDUCE_INST_W(V, I)                                                                          \
  template real_t<V> runs_norm<V, I>(triplets<V, I>, real_t<V>);                                      \
  template real_t<V> line_norm<V, I>(triplets<V, I>, bool, real_t<V>, real_t<V>*);                    \
  template void line_sums<true, V, I, real_t<V>>(triplets<V, I>, bool, real_t<V>, real_t<V>*, int64_t); \
  template void line_sums<false, V, I, V>(triplets<V, I>, bool, V, V*, int64_t);                      \
  template void diagonal<V, I>(triplets<V, I>, V*, int64_t);                                          \
  template void scale_lines<V, I>(const I*, const I*, V*, int64_t, int64_t, int64_t, bool, const V*);        \
  template void scale_all<true, V, I>(const I*, const I*, V*, int64_t, int64_t, V);                          \
  template void scale_all<false, V, I>(const I*, const I*, V*, int64_t, int64_t, V);
// max_modulus has no index type, so it stands outside the per-width macro; inside it would be
// instantiated twice for the same V.
#define KVL_COO_REDUCE_INST(L, V)          \
  template real_t<V> max_modulus<V>(const V*, int64_t, bool); \
  KVL_COO_REDUCE_INST_W(V, int32_t)        \
  KVL_COO_REDUCE_INST_W(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_REDUCE_INST)
#undef KVL_COO_REDUCE_INST
#undef KVL_COO_REDUCE_INST_W

}  // namespace kvl::coo_reduce
