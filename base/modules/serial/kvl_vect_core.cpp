// Operations of every vector container: life cycle, insertion, access, gathers, scatters,
// hooks and settings. Instantiated for i l s d c z at the end.
#include <complex>
#include <cstdint>

#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_vect.hpp"
#include "korvel/base/modules/serial/kvl_vect_util.hpp"

namespace kvl {

// ---- Copies ----

template <class T>
vect_core<T>::vect_core(const vect_core& o)
    : nrmv(o.nrmv), remote_build(o.remote_build), dupl(o.dupl), rmtv(o.rmtv), rmidx(o.rmidx) {
  if (o.v) {
    v = o.v->clone();
    if (!v) vect_alloc_stop(sizeof(base_vect<T>));
  }
}

template <class T>
vect_core<T>& vect_core<T>::operator=(const vect_core& o) {
  if (this == &o) return *this;
  vect_core tmp(o);
  *this = std::move(tmp);
  return *this;
}

// ---- Life cycle ----

template <class T>
auto vect_core<T>::from_mold_or_default(const storage* mold) -> holder {
  return mold ? mold->make_empty() : vect_defaults<T>::get().make_empty();
}

template <class T>
void vect_core<T>::all(int32_t n, int32_t& info, const storage* mold) {
  // The new object first: mold may be the object released below.
  holder fresh = mold ? mold->make_empty() : base_vect<T>().make_empty();
  if (v) this->free(info);
  if (v || !fresh) {
    info = kvl_err_alloc_dealloc_;
    return;
  }
  v = std::move(fresh);
  info = 0;
  v->all(n, info);
}

template <class T>
template <class Build>
void vect_core<T>::rebuild(const storage* mold, Build&& build) {
  holder fresh = from_mold_or_default(mold);
  if (v) {
    int32_t st = 0;
    this->free(st);
  }
  if (v || !fresh) return;
  v = std::move(fresh);
  build(*v);
}

template <class T>
void vect_core<T>::bld_x(StridedView<const T> invect, const storage* mold) {
  if (v && overlaps(invect, v->v)) {
    // invect views the entries about to be released: build from a copy.
    Array1<T> tmp;
    if (!tmp.allocate(invect.size(), first_fill::whole)) return;
    copy_view(invect, mview(tmp));
    this->bld_x(cview(tmp), mold);
    return;
  }
  rebuild(mold, [&](storage& s) { s.bld_x(invect); });
}

template <class T>
void vect_core<T>::bld_mn(int32_t n, const storage* mold) {
  rebuild(mold, [&](storage& s) { s.bld_mn(n); });
}

template <class T>
void vect_core<T>::bld_en(int64_t n, const storage* mold) {
  rebuild(mold, [&](storage& s) { s.bld_en(n); });
}

template <class T>
void vect_core<T>::cnv(const storage* mold) {
  holder fresh = from_mold_or_default(mold);
  if (!fresh) return;  // no new object: the old one and its values stay
  if (v) {
    v->sync();
    if (v->v.allocated()) {
      fresh->bld_x(cview(v->v));
      // A copy that did not land (its failure is on the stack) would lose the values.
      if (!fresh->v.allocated() || fresh->v.size() != v->v.size()) return;
    }
    int32_t st = 0;
    v->free(st);
  }
  v = std::move(fresh);
}

template <class T>
void vect_core<T>::clone(vect<T>& y, int32_t& info) {
  info = 0;
  if (&y == this) return;
  y.free(info);
  if (info != 0) return;
  if (!v) return;
  Array1<T> vals = this->get_vect();
  if (vals.allocated()) {
    y.bld_x(cview(vals), v.get());
  } else if (v->v.allocated()) {
    info = kvl_err_alloc_dealloc_;  // the copy of the values could not be had
    return;
  } else {
    y.cnv(v.get());  // no values: an empty object of x's class
  }
  if (!y.v) info = kvl_err_alloc_dealloc_;
}

template <class T>
void vect_core<T>::free(int32_t& info) {
  info = 0;
  if (!v) return;
  v->free(info);
  if (info != 0) return;
  v.reset();
  info = 0;
}

template <class T>
void vect_core<T>::reall(int32_t n, int32_t& info) {
  info = 0;
  if (!v) {
    this->all(n, info);
    if (info != 0) return;
  }
  this->asb(n, info);
}

template <class T>
void vect_core<T>::asb(int32_t n, int32_t& info) {
  if (!v) {
    info = kvl_err_invalid_vect_state_;
    return;
  }
  v->asb_m(n, info);
}

// ---- Insertion ----

template <class T>
void vect_core<T>::ins_a(int32_t n, index_view irl, StridedView<const T> val, int32_t& info) {
  info = 0;
  if (!v) {
    info = kvl_err_invalid_vect_state_;
    return;
  }
  v->ins_a(n, irl, val, this->get_dupl(), info);
}

template <class T>
void vect_core<T>::ins_v(int32_t n, vect<int32_t>& irl, vect<T>& val, int32_t& info) {
  info = 0;
  if (!v || !irl.v || !val.v) {
    info = kvl_err_invalid_vect_state_;
    return;
  }
  v->ins_v(n, *irl.v, *val.v, this->get_dupl(), info);
}

// ---- Forwarded access, gathers, scatters and hooks ----

template <class T>
void vect_core<T>::set_vect(StridedView<const T> val, std::optional<int32_t> first, std::optional<int32_t> last) {
  if (v) v->set_vect(val, first, last);
}
template <class T>
void vect_core<T>::set_scal(T val, std::optional<int32_t> first, std::optional<int32_t> last) {
  if (v) v->set_scal(val, first, last);
}
template <class T>
void vect_core<T>::zero() {
  if (v) v->zero();
}
template <class T>
Array1<T> vect_core<T>::get_vect(std::optional<int32_t> n) {
  return v ? v->get_vect(n) : Array1<T>();
}
template <class T>
int32_t vect_core<T>::get_nrows() const {
  return v ? v->get_nrows() : 0;
}
template <class T>
int64_t vect_core<T>::sizeof_() const {
  return v ? v->sizeof_() : 0;
}
template <class T>
std::string_view vect_core<T>::get_fmt() const {
  return v ? v->get_fmt() : "NULL ";
}
template <class T>
void vect_core<T>::gthzv(int32_t n, index_view idx, StridedView<T> y) {
  if (v) v->gthzv(n, idx, y);
}
template <class T>
void vect_core<T>::gthab(int32_t n, index_view idx, T alpha, T beta, StridedView<T> y) {
  if (v) v->gthab(n, idx, alpha, beta, y);
}
template <class T>
void vect_core<T>::sctb(int32_t n, index_view idx, StridedView<const T> x, T beta) {
  if (v) v->sctb(n, idx, x, beta);
}
template <class T>
bool vect_core<T>::is_dev() const {
  return v ? v->is_dev() : false;
}
template <class T>
bool vect_core<T>::is_host() const {
  return v ? v->is_host() : true;
}
template <class T>
bool vect_core<T>::is_sync() const {
  return v ? v->is_sync() : true;
}
template <class T>
void vect_core<T>::sync() {
  if (v) v->sync();
}
template <class T>
void vect_core<T>::set_host() {
  if (v) v->set_host();
}
template <class T>
void vect_core<T>::set_dev() {
  if (v) v->set_dev();
}
template <class T>
void vect_core<T>::set_sync() {
  if (v) v->set_sync();
}

// ---- Settings ----

template <class T>
int32_t vect_core<T>::get_dupl() const {
  return dupl;
}
template <class T>
void vect_core<T>::set_dupl(int32_t val) {
  dupl = val;
}
template <class T>
int32_t vect_core<T>::get_nrmv() const {
  return nrmv;
}
template <class T>
void vect_core<T>::set_nrmv(int32_t val) {
  nrmv = val;
}
template <class T>
bool vect_core<T>::is_remote_build() const {
  return remote_build == kvl_matbld_remote_;
}
template <class T>
void vect_core<T>::set_remote_build(int32_t val) {
  remote_build = val;
}

// ---- Construction functions ----

template <class T>
vect<T> vect<T>::size_const(int32_t n) {
  vect<T> x;
  x.v = vect_defaults<T>::get().make_empty();
  if (!x.v) return x;
  int32_t info = 0;
  x.v->bld_mn(n);
  x.v->asb_m(n, info);
  return x;
}

template <class T>
vect<T> vect<T>::constructor(StridedView<const T> x) {
  vect<T> y;
  y.v = vect_defaults<T>::get().make_empty();
  if (!y.v) return y;
  int32_t info = 0;
  y.v->bld_x(x);
  y.v->asb_m(static_cast<int32_t>(x.size()), info);
  return y;
}

KVL_FOR_EACH_TYPE(KVL_INSTANTIATE_CLASS, vect_core)
KVL_FOR_EACH_TYPE(KVL_INSTANTIATE_CLASS, vect)

}  // namespace kvl
