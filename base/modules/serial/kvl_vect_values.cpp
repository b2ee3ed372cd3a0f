// Operations of the value containers (s d c z, and the real-only ones of s d): forwarding
// under the missing-storage rules, absval2 and the weighted norms. Instantiated at the end.
#include <algorithm>
#include <complex>
#include <cstdint>
#include <limits>

#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_vect.hpp"
#include "korvel/base/modules/serial/kvl_vect_util.hpp"
#include "korvel/base/serial/kvl_axpby.hpp"

namespace kvl {

namespace {
// Forwards each operation of a vector handle to the storage object in its v, and settles what
// happens when the handle or an operand holds none. Most reductions then return zero, linear
// combinations report no_storage, and the elementwise operations leave info at 0 and change
// nothing, so their caller cannot learn from info that the work was skipped. The weighted norms do
// more than forward: they multiply a work copy of the weights by this vector and take its 2-norm,
// leaving the vector itself alone.
constexpr int32_t no_storage = kvl_err_invalid_vect_state_;
}  // namespace

// ---- Queries and reductions ----

template <class T>
T vect_values<T>::get_entry(int32_t index) const {
  // The 0 for missing storage looks the same as a stored zero; no status tells them apart.
  return this->v ? this->v->get_entry(index) : T(0);
}
template <class T>
T vect_values<T>::dot_v(int32_t n, vect<T>& y) {
  return this->v && y.v ? this->v->dot_v(n, *y.v) : T(0);
}
template <class T>
T vect_values<T>::dot_a(int32_t n, StridedView<const T> y) {
  return this->v ? this->v->dot_a(n, y) : T(0);
}
template <class T>
auto vect_values<T>::nrm2std(int32_t n) -> real_type {
  return this->v ? this->v->nrm2(n) : real_type(0);
}
template <class T>
auto vect_values<T>::asum(int32_t n) -> real_type {
  return this->v ? this->v->asum(n) : real_type(0);
}
template <class T>
auto vect_values<T>::amax(int32_t n) -> real_type {
  return this->v ? this->v->amax(n) : real_type(0);
}

// ---- Weighted norms ----

template <class T>
auto vect_values<T>::nrm2weight(int32_t n, vect<T>& w, vect<T>* aux) -> real_type {
  // This form has no status argument, so the code is dropped here; a return of -1 is what shows
  // that weights or work storage were missing or that the copy failed.
  int32_t status = 0;
  return weighted_norm(n, w, nullptr, status, aux);
}

// A return of -1 comes with a nonzero info: -1 when w has no storage, no_storage when aux is given
// without any, otherwise the code of the failed copy.
template <class T>
auto vect_values<T>::nrm2weightmask(int32_t n, vect<T>& w, vect<T>& id, int32_t& info, vect<T>* aux)
    -> real_type {
  return weighted_norm(n, w, &id, info, aux);
}

// The two norms in one: id, when given, masks the work copy and info is the caller's status.
template <class T>
auto vect_values<T>::weighted_norm(int32_t n, vect<T>& w, vect<T>* id, int32_t& info, vect<T>* aux)
    -> real_type {
  const bool masked = id != nullptr;
  info = 0;
  if (!w.v) {
    if (masked) info = -1;
    return real_type(-1);
  }
  vect<T> local;
  vect<T>* work = aux;
  if (aux) {
    if (!aux->v) {
      if (masked) info = no_storage;
      return real_type(-1);
    }
    // Computes 1*w + 0*aux, so earlier contents of aux are overwritten and w stays intact for the
    // next call.
    axpbyv_checked<T>(n, T(1), cview(w.v->v), T(0), mview(aux->v->v), info);
    if (info != 0) return real_type(-1);
  } else {
    // The work object comes from w's own storage through make_empty, so this code need not name a
    // concrete storage class.
    local.v = w.v->make_empty();
    if (!local.v) vect_alloc_stop(sizeof(base_vect<T>));
    const Array1<T> vals = w.get_vect();
    if (vals.allocated()) local.v->bld_x(cview(vals));
    work = &local;
  }
  real_type r = 0;
  // With no storage in this vector, or a mask given without storage, the norm is 0 and not -1. A
  // storage-less mask does not mean "unmasked".
  if (this->v && (!masked || id->v)) {
    if (masked) {
      Array1<T>& wv = work->v->v;
      const Array1<T>& iv = id->v->v;
      // The shorter length bounds the loop; weights beyond the end of the mask keep their value.
      const int64_t k = std::min(wv.size(), iv.size());
      for (int64_t i = 0; i < k; ++i) {
        // A modulus is never negative, so this drops exactly the weights whose mask entry is zero.
        // With w = (2,3,4), id = (1,0,1) and this = (1,5,2), the work copy becomes (2,0,4), the
        // product (2,0,8) and the norm sqrt(68).
        if (modulus(iv[i]) <= real_type(0)) wv[i] = T(0);
      }
      // The loop wrote straight into the host array, so the host side must be marked current
      // before the storage operations below use the work vector.
      work->set_host();
    }
    work->v->mlt_v(*this->v, info);
    r = work->v->nrm2(n);
  }
  // Only the local copy is released. A caller's aux stays allocated and holds the weighted values,
  // not the plain weights, after a completed product.
  if (!aux) local.free(info);
  if (!masked) info = 0;
  return r;
}

// ---- Linear combinations and fused updates ----

template <class T>
void vect_values<T>::axpby_v(int32_t m, T alpha, vect<T>& x, T beta, int32_t& info) {
  // Storage is required even when a coefficient would cancel the operand: alpha = 0 with a missing
  // x still gives no_storage. On the forwarding path info is not cleared here, so its value is
  // whatever the storage operation leaves.
  if (!x.v || !this->v) {
    info = no_storage;
    return;
  }
  this->v->axpby_v(m, alpha, *x.v, beta, info);
}
template <class T>
void vect_values<T>::axpby_a(int32_t m, T alpha, StridedView<const T> x, T beta, int32_t& info) {
  if (!this->v) {
    info = no_storage;
    return;
  }
  this->v->axpby_a(m, alpha, x, beta, info);
}
template <class T>
void vect_values<T>::axpby_v2(int32_t m, T alpha, vect<T>& x, T beta, vect<T>& y, int32_t& info) {
  if (!x.v || !y.v || !this->v) {
    info = no_storage;
    return;
  }
  this->v->axpby_v2(m, alpha, *x.v, beta, *y.v, info);
}
template <class T>
void vect_values<T>::axpby_a2(int32_t m, T alpha, StridedView<const T> x, T beta, StridedView<const T> y,
                              int32_t& info) {
  if (!this->v) {
    info = no_storage;
    return;
  }
  this->v->axpby_a2(m, alpha, x, beta, y, info);
}
template <class T>
void vect_values<T>::upd_xyz(int32_t m, T alpha, T beta, T gamma, T delta, vect<T>& x, vect<T>& y,
                             int32_t& info) {
  if (!x.v || !y.v || !this->v) {
    info = no_storage;
    return;
  }
  this->v->upd_xyz(m, alpha, beta, gamma, delta, *x.v, *y.v, info);
}
template <class T>
void vect_values<T>::xyzw(int32_t m, T a, T b, T c, T d, T e, T f, vect<T>& x, vect<T>& y, vect<T>& z,
                          int32_t& info) {
  // All four vectors are checked before anything is forwarded, so a missing one leaves the others
  // unmodified.
  if (!x.v || !y.v || !z.v || !this->v) {
    info = no_storage;
    return;
  }
  this->v->xyzw(m, a, b, c, d, e, f, *x.v, *y.v, *z.v, info);
}

// ---- Operations that set info to 0 and act only when their operands hold storage ----

template <class T>
void vect_values<T>::mlt_v(vect<T>& x, int32_t& info) {
  info = 0;
  if (x.v && this->v) this->v->mlt_v(*x.v, info);
}
template <class T>
void vect_values<T>::mlt_a(StridedView<const T> x, int32_t& info) {
  info = 0;
  if (this->v) this->v->mlt_a(x, info);
}
template <class T>
void vect_values<T>::mlt_va(T alpha, vect<T>& x, StridedView<const T> y, T beta, int32_t& info) {
  info = 0;
  // When the call is skipped, beta is not applied either: beta = 0 with a missing x leaves this
  // vector as it was instead of clearing it.
  if (x.v && this->v) this->v->mlt_va(alpha, *x.v, y, beta, info);
}
template <class T>
void vect_values<T>::mlt_av(T alpha, StridedView<const T> x, vect<T>& y, T beta, int32_t& info) {
  info = 0;
  if (y.v && this->v) this->v->mlt_av(alpha, x, *y.v, beta, info);
}
template <class T>
void vect_values<T>::mlt_v_2(T alpha, vect<T>& x, vect<T>& y, T beta, int32_t& info,
                             std::optional<std::string_view> conjgx, std::optional<std::string_view> conjgy) {
  info = 0;
  if (x.v && y.v && this->v) this->v->mlt_v_2(alpha, *x.v, *y.v, beta, info, conjgx, conjgy);
}
template <class T>
void vect_values<T>::mlt_a_2(T alpha, StridedView<const T> x, StridedView<const T> y, T beta, int32_t& info) {
  info = 0;
  if (this->v) this->v->mlt_a_2(alpha, x, y, beta, info);
}
template <class T>
void vect_values<T>::div_v(vect<T>& y, int32_t& info) {
  info = 0;
  if (this->v && y.v) this->v->div_v(*y.v, info);
}
template <class T>
void vect_values<T>::div_v_check(vect<T>& y, int32_t& info, bool flag) {
  info = 0;
  if (this->v && y.v) this->v->div_v_check(*y.v, info, flag);
}
template <class T>
void vect_values<T>::div_v2(vect<T>& x, vect<T>& y, int32_t& info) {
  info = 0;
  if (x.v && y.v && this->v) this->v->div_v2(*x.v, *y.v, info);
}
template <class T>
void vect_values<T>::div_v2_check(vect<T>& x, vect<T>& y, int32_t& info, bool flag) {
  info = 0;
  if (x.v && y.v && this->v) this->v->div_v2_check(*x.v, *y.v, info, flag);
}
template <class T>
void vect_values<T>::div_a2(StridedView<const T> x, StridedView<const T> y, int32_t& info) {
  info = 0;
  if (this->v) this->v->div_a2(x, y, info);
}
template <class T>
void vect_values<T>::div_a2_check(StridedView<const T> x, StridedView<const T> y, int32_t& info, bool flag) {
  info = 0;
  if (this->v) this->v->div_a2_check(x, y, info, flag);
}
template <class T>
void vect_values<T>::inv_v(vect<T>& x, int32_t& info) {
  info = 0;
  if (x.v && this->v) this->v->inv_v(*x.v, info);
}
template <class T>
void vect_values<T>::inv_v_check(vect<T>& x, int32_t& info, bool flag) {
  info = 0;
  if (x.v && this->v) this->v->inv_v_check(*x.v, info, flag);
}
template <class T>
void vect_values<T>::inv_a2(StridedView<const T> x, int32_t& info) {
  info = 0;
  if (this->v) this->v->inv_a2(x, info);
}
template <class T>
void vect_values<T>::inv_a2_check(StridedView<const T> x, int32_t& info, bool flag) {
  info = 0;
  if (this->v) this->v->inv_a2_check(x, info, flag);
}
template <class T>
void vect_values<T>::acmp_v2(vect<T>& x, real_type c, int32_t& info) {
  info = 0;
  if (x.v && this->v) this->v->acmp_v2(*x.v, c, info);
}
template <class T>
void vect_values<T>::acmp_a2(StridedView<const T> x, real_type c, int32_t& info) {
  info = 0;
  if (this->v) this->v->acmp_a2(x, c, info);
}
template <class T>
void vect_values<T>::addconst_v2(vect<T>& x, real_type b, int32_t& info) {
  info = 0;
  if (x.v && this->v) this->v->addconst_v2(*x.v, b, info);
}
template <class T>
void vect_values<T>::addconst_a2(StridedView<const T> x, real_type b, int32_t& info) {
  info = 0;
  if (this->v) this->v->addconst_a2(x, b, info);
}

// ---- Operations without a status ----

template <class T>
void vect_values<T>::absval1() {
  if (this->v) this->v->absval1();
}
template <class T>
void vect_values<T>::absval2(vect<T>& y) {
  if (!this->v) return;
  // A y without storage is built with as many entries as this vector's array; a y that already has
  // storage is not resized here.
  if (!y.v) y.bld_en(this->v->v.size());
  // Tested again because y must hold storage before it is dereferenced, whatever bld_en did.
  if (y.v) this->v->absval2(*y.v);
}
template <class T>
void vect_values<T>::scal(T alpha) {
  if (this->v) this->v->scal(alpha);
}

// ---- The real-only operations ----

template <class T>
T vect_real<T>::minreal(int32_t n) {
  // A result of 0 may be a true minimum or a missing storage.
  return this->v ? this->v->minreal(n) : T(0);
}
template <class T>
T vect_real<T>::minquotient_v(vect<T>& y, int32_t& info) {
  info = 0;
  if (!this->v || !y.v) {
    info = no_storage;
    // The largest finite value is neutral in a minimum, min(max, 0.5) = 0.5, so a caller combining
    // several results is not misled by this one; info still carries the error.
    return std::numeric_limits<T>::max();
  }
  return this->v->minquotient_v(*y.v, info);
}
template <class T>
T vect_real<T>::minquotient_a2(StridedView<const T> y, int32_t& info) {
  info = 0;
  if (!this->v) {
    info = no_storage;
    return std::numeric_limits<T>::max();
  }
  return this->v->minquotient_a2(y, info);
}
template <class T>
void vect_real<T>::mask_v(vect<T>& c, vect<T>& x, bool& t, int32_t& info) {
  info = 0;
  // The test passes unless the storage operation says otherwise. Here a missing c or x leaves t
  // true with info 0, while missing storage in this vector is an error.
  t = true;
  if (!this->v) {
    info = no_storage;
    return;
  }
  // The storage operation takes the tested values first and the constraints second.
  if (c.v && x.v) this->v->mask_v(*x.v, *c.v, t, info);
}
template <class T>
void vect_real<T>::mask_a(StridedView<const T> c, StridedView<const T> x, bool& t, int32_t& info) {
  info = 0;
  t = true;
  // Unlike mask_v, missing storage in this vector is not reported: t stays true and info 0.
  if (this->v) this->v->mask_a(c, x, t, info);
}

// The member bodies live in this source file, so other units link against these instantiations.
// The real-only class is limited to the real types because its minima need ordered values.
KVL_FOR_EACH_VALUE_TYPE(KVL_INSTANTIATE_CLASS, vect_values)
KVL_FOR_EACH_REAL_TYPE(KVL_INSTANTIATE_CLASS, vect_real)

}  // namespace kvl
