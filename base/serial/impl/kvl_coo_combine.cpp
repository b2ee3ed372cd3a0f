// COO scale-plus-identity, scaled sum and comparisons. The scaled sum and the matrix
// comparison put A's entries and those of B's coordinate copy side by side in one temporary
// (implicit unit diagonals as explicit entries) and normalise it by rows, so that entries
// sharing a position add up. Shapes are compared first; every step's failure is reported
// (4010 with the step's name) before anything of A changes.
#include "korvel/base/modules/serial/kvl_coo_combine.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <utility>

#include "korvel/base/modules/infra/kvl_mul_inline.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/serial/impl/kvl_coo_reduce_front.hpp"
#include "korvel/base/serial/kvl_coo_reduce.hpp"

namespace kvl {

namespace {

// Compares extents only; storage format, triangle and unit flags play no part in it.
template <class V, class I>
bool same_shape(const coo_sparse_mat<V, I>& a, const base_mat<V, I>& b) {
  return a.get_nrows() == b.get_nrows() && a.get_ncols() == b.get_ncols();
}

// c = the entries of a through fa and of b through fb, each followed by its implicit unit
// diagonal (valued ua, ub), normalised by rows. False after a failure, recorded in scope.
template <class V, class I, class FA, class FB>
bool combined(const coo_sparse_mat<V, I>& a, FA fa, V ua, const coo_sparse_mat<V, I>& b, FB fb, V ub,
              coo_sparse_mat<V, I>& c, kvl_err_scope& scope, int32_t& info) {
  const I nr = a.get_nrows(), nc = a.get_ncols();
  // Length of the main diagonal, never negative: a 3 x 5 matrix with the unit flag set gets 3
  // extra entries, one without it gets none.
  const int64_t mnm = std::max<int64_t>(std::min<int64_t>(nr, nc), 0);
  const int64_t na = coo_reach(a), nb = coo_reach(b);
  const int64_t da = a.is_unit() ? mnm : 0, db = b.is_unit() ? mnm : 0;
  // Summed in 64 bits, so that with 4-byte indices the sum cannot wrap before it is compared with
  // the largest I.
  const int64_t total = na + da + nb + db;
  if (total <= static_cast<int64_t>(std::numeric_limits<I>::max())) c.allocate_mnnz(nr, nc, static_cast<I>(total));
  // allocate_mnnz hands back no status here, so success is read off c itself: its extents and its
  // room for all entries.
  if (c.get_nrows() != nr || c.get_ncols() != nc || coo_slots(c) < total) {
    info = scope.fail_from("allocate_mnnz");
    return false;
  }
  // put returns how many entries it wrote. That count is the offset at which B's block starts, so
  // the two blocks neither overlap nor leave a gap.
  int64_t k = coo_reduce::put(a.ia.data(), a.ja.data(), a.val.data(), na, fa, da, ua, c.ia.data(), c.ja.data(),
                              c.val.data());
  k += coo_reduce::put(b.ia.data(), b.ja.data(), b.val.data(), nb, fb, db, ub, c.ia.data() + k, c.ja.data() + k,
                       c.val.data() + k);
  c.nnz = static_cast<I>(k);
  c.fix(info);
  if (info != 0) {
    info = scope.fail_from("fix");
    return false;
  }
  return true;
}

// B's coordinate copy into t; false after a failure (4010 "cp_to_coo").
template <class V, class I>
bool copied(const base_mat<V, I>& b, coo_sparse_mat<V, I>& t, kvl_err_scope& scope, int32_t& info) {
  // b may be in another storage format; its own cp_to_coo does the conversion, so the code after
  // this handles coordinate entries only.
  b.cp_to_coo(t, info);
  if (info == 0) return true;
  info = scope.fail_from("cp_to_coo");
  return false;
}

// The bound is inclusive, and for complex values it applies to the modulus. A NaN compares false
// and so counts as outside the tolerance.
template <class V, class R>
bool within(const V& v, R tol) {
  return std::abs(v) <= tol;
}

}  // namespace

// Replaces this matrix by alpha * this + beta * b. With alpha 2 and beta 3, entries 1 and 4 at one
// position become 2 and 12 in the temporary and 14 after the normalisation. The result is built
// apart from both operands, so b may be this same matrix.
template <class V, sparse_index I>
void coo_sparse_mat<V, I>::spaxpby(V alpha, V beta, const base_mat<V, I>& b, int32_t& info) {
  kvl_err_scope scope(std::string_view(mat_name<V, I>("?_coo_spaxpby")));
  info = 0;
  coo_reduce::synced(*this);
  if (!same_shape(*this, b)) {
    info = scope.fail(kvl_err_from_subroutine_);
    return;
  }
  coo_sparse_mat bc, c;
  if (!copied(b, bc, scope, info)) return;
  // Builds the scaling function for one factor. The factor is also passed by itself as the
  // diagonal value, because an implicit 1 scaled by s is s.
  const auto by = [](V s) { return [s](const V& v) { return mul(s, v); }; };
  if (!combined(*this, by(alpha), alpha, bc, by(beta), beta, c, scope, info)) return;
  // Reached only after each step has succeeded; the earlier returns leave the entries as they
  // were.
  static_cast<coo_sparse_mat&>(*this) = std::move(c);
  this->set_host();
}

// Looks at stored entries alone: positions without an entry and an implicit unit diagonal are not
// compared, and a matrix without entries gives true.
template <class V, sparse_index I>
bool coo_sparse_mat<V, I>::cmpval(V v, real_type tol, int32_t& info) const {
  info = 0;
  const int64_t nz = coo_reach(*this);
  for (int64_t k = 0; k < nz; ++k)
    if (!within(val[k] - v, tol)) return false;
  return true;
}

// Forms this - b and asks whether each remaining value is within tol. An entry held by one side
// only is compared with zero, so an explicit 0 equals a missing entry. False also comes back after
// a failed step; info tells that apart from a real difference, which leaves it 0.
template <class V, sparse_index I>
bool coo_sparse_mat<V, I>::cmpmat(const base_mat<V, I>& b, real_type tol, int32_t& info) const {
  kvl_err_scope scope("cmpmat");
  info = 0;
  coo_reduce::synced(*this);
  if (!same_shape(*this, b)) return false;
  coo_sparse_mat bc, c;
  if (!copied(b, bc, scope, info)) return false;
  // B's diagonal value is -1 to match the negation of its stored entries, so an implicit unit
  // diagonal cancels against explicit ones.
  if (!combined(*this, [](const V& v) { return v; }, V(1), bc, [](const V& v) { return -v; }, V(-1), c, scope, info))
    return false;
  const int64_t nz = coo_reach(c);
  for (int64_t k = 0; k < nz; ++k)
    if (!within(c.val[k], tol)) return false;
  return true;
}

// The class-qualified call in these free functions binds to coo_sparse_mat's own member, even
// where the object's dynamic type overrides it.
template <class V, sparse_index I>
void coo_scalplusidentity(V d, coo_sparse_mat<V, I>& a, int32_t& info) {
  a.coo_sparse_mat<V, I>::scalpid(d, info);
}
template <class V, sparse_index I>
void coo_spaxpby(V alpha, coo_sparse_mat<V, I>& a, V beta, const base_mat<V, I>& b, int32_t& info) {
  a.coo_sparse_mat<V, I>::spaxpby(alpha, beta, b, info);
}
template <class V, sparse_index I>
bool coo_cmpval(const coo_sparse_mat<V, I>& a, V val, typename type_traits<V>::real_type tol, int32_t& info) {
  return a.coo_sparse_mat<V, I>::cmpval(val, tol, info);
}
template <class V, sparse_index I>
bool coo_cmpmat(const coo_sparse_mat<V, I>& a, const base_mat<V, I>& b, typename type_traits<V>::real_type tol,
                int32_t& info) {
  return a.coo_sparse_mat<V, I>::cmpmat(b, tol, info);
}

// The member templates are defined in this source file, so other sources can link only against the
// value and index pairs instantiated here.
#define KVL_COO_COMBINE_INST_W(V, I)                                                                         \
  template void coo_sparse_mat<V, I>::spaxpby(V, V, const base_mat<V, I>&, int32_t&);                        \
  template bool coo_sparse_mat<V, I>::cmpval(V, coo_sparse_mat<V, I>::real_type, int32_t&) const;            \
  template bool coo_sparse_mat<V, I>::cmpmat(const base_mat<V, I>&, coo_sparse_mat<V, I>::real_type, int32_t&) \
      const;                                                                                                 \
  template void coo_scalplusidentity<V, I>(V, coo_sparse_mat<V, I>&, int32_t&);                              \
  template void coo_spaxpby<V, I>(V, coo_sparse_mat<V, I>&, V, const base_mat<V, I>&, int32_t&);             \
  template bool coo_cmpval<V, I>(const coo_sparse_mat<V, I>&, V, typename type_traits<V>::real_type, int32_t&); \
  template bool coo_cmpmat<V, I>(const coo_sparse_mat<V, I>&, const base_mat<V, I>&,                         \
                                 typename type_traits<V>::real_type, int32_t&);
// L is not used; the parameter is there because the value type list passes two arguments.
#define KVL_COO_COMBINE_INST(L, V) KVL_COO_COMBINE_INST_W(V, int32_t) KVL_COO_COMBINE_INST_W(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_COO_COMBINE_INST)
#undef KVL_COO_COMBINE_INST
#undef KVL_COO_COMBINE_INST_W

}  // namespace kvl
