// The COO norm, sum, diagonal and scaling passes (kvl_coo_reduce.hpp).
#include "korvel/base/serial/kvl_coo_reduce.hpp"

#include <complex>
#include <cstdlib>

#include "korvel/base/modules/infra/kvl_mul_inline.hpp"

namespace kvl::coo_reduce {

template <class V>
real_t<V> max_modulus(const V* val, int64_t n, bool unit) {
  max_of<real_t<V>> m;
  if (unit) m.add(real_t<V>(1));
  for (int64_t k = 0; k < n; ++k) m.add(std::abs(val[k]));
  return m.get();
}

template <class V, class I>
real_t<V> runs_norm(const triplets<V, I>& a, real_t<V> start) {
  max_of<real_t<V>> m;
  int64_t seen = 0, k = 0;
  while (k < a.nz) {
    const I r = a.ia[k];
    real_t<V> acc = start;
    for (; k < a.nz && a.ia[k] == r; ++k)
      if (inside(a.ja[k], a.ncols)) acc += std::abs(a.val[k]);
    if (inside(r, a.nrows)) m.add(acc), ++seen;
  }
  if (seen < a.nrows) m.add(start);
  return m.get();
}

template <class V, class I>
real_t<V> line_norm(const triplets<V, I>& a, bool bycols, real_t<V> start, real_t<V>* w) {
  const int64_t n = bycols ? a.ncols : a.nrows;
  for (int64_t i = 0; i < n; ++i) w[i] = start;
  const I* line = bycols ? a.ja : a.ia;
  for (int64_t k = 0; k < a.nz; ++k)
    if (inside(a.ia[k], a.nrows) && inside(a.ja[k], a.ncols)) w[line[k] - 1] += std::abs(a.val[k]);
  max_of<real_t<V>> m;
  for (int64_t i = 0; i < n; ++i) m.add(w[i]);
  return m.get();
}

template <bool Abs, class V, class I, class D>
void line_sums(const triplets<V, I>& a, bool bycols, D start, D* d, int64_t n) {
  for (int64_t i = 0; i < n; ++i) d[i] = start;
  const I* line = bycols ? a.ja : a.ia;
  for (int64_t k = 0; k < a.nz; ++k) {
    if (!inside(a.ia[k], a.nrows) || !inside(a.ja[k], a.ncols)) continue;
    if constexpr (Abs) {
      d[line[k] - 1] += std::abs(a.val[k]);
    } else {
      d[line[k] - 1] += a.val[k];
    }
  }
}

template <class V, class I>
void diagonal(const triplets<V, I>& a, V* d, int64_t mnm) {
  for (int64_t i = 0; i < mnm; ++i) d[i] = V{};
  for (int64_t k = 0; k < a.nz; ++k)
    if (a.ia[k] == a.ja[k] && inside(a.ia[k], mnm)) d[a.ia[k] - 1] = a.val[k];
}

template <class V, class I>
void scale_lines(const I* ia, const I* ja, V* val, int64_t nz, int64_t nrows, int64_t ncols, bool bycols,
                 const V* d) {
  const I* line = bycols ? ja : ia;
  for (int64_t k = 0; k < nz; ++k)
    if (inside(ia[k], nrows) && inside(ja[k], ncols)) val[k] = mul(val[k], d[line[k] - 1]);
}

template <bool PlusId, class V, class I>
void scale_all(const I* ia, const I* ja, V* val, int64_t nz, int64_t mnm, V d) {
  for (int64_t k = 0; k < nz; ++k) {
    val[k] = mul(val[k], d);
    if constexpr (PlusId) {
      if (ia[k] == ja[k] && inside(ia[k], mnm)) val[k] += V(1);
    }
  }
}

#define KVL_COO_REDUCE_INST_W(V, I)                                                                          \
  template real_t<V> runs_norm<V, I>(const triplets<V, I>&, real_t<V>);                                      \
  template real_t<V> line_norm<V, I>(const triplets<V, I>&, bool, real_t<V>, real_t<V>*);                    \
  template void line_sums<true, V, I, real_t<V>>(const triplets<V, I>&, bool, real_t<V>, real_t<V>*, int64_t); \
  template void line_sums<false, V, I, V>(const triplets<V, I>&, bool, V, V*, int64_t);                      \
  template void diagonal<V, I>(const triplets<V, I>&, V*, int64_t);                                          \
  template void scale_lines<V, I>(const I*, const I*, V*, int64_t, int64_t, int64_t, bool, const V*);        \
  template void scale_all<true, V, I>(const I*, const I*, V*, int64_t, int64_t, V);                          \
  template void scale_all<false, V, I>(const I*, const I*, V*, int64_t, int64_t, V);
#define KVL_COO_REDUCE_INST(L, V)          \
  template real_t<V> max_modulus<V>(const V*, int64_t, bool); \
  KVL_COO_REDUCE_INST_W(V, int32_t)        \
  KVL_COO_REDUCE_INST_W(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_REDUCE_INST)
#undef KVL_COO_REDUCE_INST
#undef KVL_COO_REDUCE_INST_W

}  // namespace kvl::coo_reduce
