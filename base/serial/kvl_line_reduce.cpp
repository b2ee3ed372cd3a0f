// The passes of the norms, sums, diagonal and scalings over compressed storage
// (kvl_line_reduce.hpp).
#include "korvel/base/serial/kvl_line_reduce.hpp"

#include <complex>
#include <cstdlib>

#include "korvel/base/modules/infra/kvl_mul_inline.hpp"
#include "korvel/base/serial/kvl_coo_reduce.hpp"

namespace kvl::line_reduce {

namespace {

// The 0-based positions of line l: [begin, end).
template <class V, class I>
inline int64_t begin(const csr_view<V, I>& t, int64_t l) {
  return static_cast<int64_t>(t.ptr[l - 1]) - 1;
}
template <class V, class I>
inline int64_t end(const csr_view<V, I>& t, int64_t l) {
  return static_cast<int64_t>(t.ptr[l]) - 1;
}

template <bool Abs, class V>
inline auto term(const V& v) {
  // The branch is settled at compile time because the two results differ in type for complex V: a
  // real modulus or the complex value itself.
  if constexpr (Abs) {
    return std::abs(v);
  } else {
    return v;
  }
}

}  // namespace

template <bool Abs, class V, class I, class D>
void line_sums(csr_view<V, I> t, D start, D* d) {
  for (int64_t l = 1; l <= t.nlines; ++l) {
    // A line without entries leaves acc untouched, so its result is exactly start.
    D acc = start;
    for (int64_t k = begin(t, l), e = end(t, l); k < e; ++k) acc += term<Abs>(t.val[k]);
    d[l - 1] = acc;
  }
}

template <class V, class I>
real_t<V> line_norm(csr_view<V, I> t, real_t<V> start) {
  coo_reduce::max_of<real_t<V>> m;
  for (int64_t l = 1; l <= t.nlines; ++l) {
    real_t<V> acc = start;
    for (int64_t k = begin(t, l), e = end(t, l); k < e; ++k) acc += std::abs(t.val[k]);
    m.add(acc);
  }
  return m.get();
}

template <bool Abs, class V, class I, class D>
void index_sums(csr_view<V, I> t, D start, D* d, int64_t n) {
  // The fill must come first, as the entries add into d in storage order; an index that no entry
  // names keeps start.
  coo_reduce::fill_start(d, n, start);
  for (int64_t k = 0; k < t.nz; ++k) d[t.idx[k] - 1] += term<Abs>(t.val[k]);
}

// The line read from its end: the first entry met with index l is the last one stored.
template <class V, class I>
void diagonal(csr_view<V, I> t, V* d, int64_t k) {
  for (int64_t l = 1; l <= k; ++l) {
    V dl{};
    const auto li = static_cast<I>(l);
    // p is signed, so a line beginning at position 0 ends the loop at p = -1, and an empty line
    // starts at b - 1 and never enters it.
    for (int64_t p = end(t, l) - 1, b = begin(t, l); p >= b; --p)
      if (t.idx[p] == li) {
        // Duplicates are not summed: values 5 then 7 stored with index l give 7.
        dl = t.val[p];
        break;
      }
    d[l - 1] = dl;
  }
}

template <class V, class I>
void scale_lines(csr_view<V, I> t, V* val, const V* d) {
  for (int64_t l = 1; l <= t.nlines; ++l) {
    // val and d share an element type, so a local copy spares rereading the factor after each
    // store.
    const V f = d[l - 1];
    for (int64_t k = begin(t, l), e = end(t, l); k < e; ++k) val[k] = mul(val[k], f);
  }
}

// Four entries a step: the single-entry loop ran at 0.65x to 1.6x of itself with its placement
// in the binary (the same instructions; the stores and the gathered loads are independent).
template <class V, class I>
void scale_indices(csr_view<V, I> t, V* val, const V* d) {
  int64_t k = 0;
  // With nz = 10 the steps start at k = 0 and 4, and the loop below takes entries 8 and 9.
  for (; k + 4 <= t.nz; k += 4) {
    const V f0 = d[t.idx[k] - 1], f1 = d[t.idx[k + 1] - 1], f2 = d[t.idx[k + 2] - 1], f3 = d[t.idx[k + 3] - 1];
    val[k] = mul(val[k], f0), val[k + 1] = mul(val[k + 1], f1);
    val[k + 2] = mul(val[k + 2], f2), val[k + 3] = mul(val[k + 3], f3);
  }
  for (; k < t.nz; ++k) val[k] = mul(val[k], d[t.idx[k] - 1]);
}

template <class V>
void scale_values(V* val, int64_t nz, V s) {
  for (int64_t k = 0; k < nz; ++k) val[k] = mul(val[k], s);
}

#define KVL_LINE_REDUCE_INST_W(V, I)                                                              \
  template void line_sums<false, V, I, V>(csr_view<V, I>, V, V*);                                 \
  template void line_sums<true, V, I, real_t<V>>(csr_view<V, I>, real_t<V>, real_t<V>*);          \
  template real_t<V> line_norm<V, I>(csr_view<V, I>, real_t<V>);                                  \
  template void index_sums<false, V, I, V>(csr_view<V, I>, V, V*, int64_t);                       \
  template void index_sums<true, V, I, real_t<V>>(csr_view<V, I>, real_t<V>, real_t<V>*, int64_t); \
  template void diagonal<V, I>(csr_view<V, I>, V*, int64_t);                                      \
  template void scale_lines<V, I>(csr_view<V, I>, V*, const V*);                                  \
  template void scale_indices<V, I>(csr_view<V, I>, V*, const V*);
// scale_values has no index type, so it stands outside the per-index macro, which would
// instantiate it twice for each V.
#define KVL_LINE_REDUCE_INST(L, V)                    \
  template void scale_values<V>(V*, int64_t, V);      \
  KVL_LINE_REDUCE_INST_W(V, int32_t)                  \
  KVL_LINE_REDUCE_INST_W(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_LINE_REDUCE_INST)
#undef KVL_LINE_REDUCE_INST
#undef KVL_LINE_REDUCE_INST_W

}  // namespace kvl::line_reduce
