// Multivector containers of the six element types: life cycle, insertion, forwarded access,
// gathers and scatters, settings. Instantiated for i l s d c z at the end.
#include "korvel/base/modules/serial/kvl_multivect.hpp"

#include <algorithm>
#include <complex>
#include <cstdint>

#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_multivect_util.hpp"

namespace kvl {

// ---- Copies ----

template <class T>
multivect<T>::multivect(const multivect& o) : nrmv(o.nrmv), remote_build(o.remote_build), dupl(o.dupl), rmtv(o.rmtv) {
  if (o.v) {
    v = o.v->clone();
    if (!v) vect_alloc_stop(sizeof(base_multivect<T>));
  }
}

template <class T>
multivect<T>& multivect<T>::operator=(const multivect& o) {
  if (this == &o) return *this;
  multivect tmp(o);
  *this = std::move(tmp);
  return *this;
}

// ---- Life cycle ----

template <class T>
void multivect<T>::reset_all() {
  v.reset();
  rmtv.deallocate();
  nrmv = 0;
  remote_build = kvl_matbld_noremote_;
  dupl = kvl_dupl_def_;
}

template <class T>
void multivect<T>::all(int32_t m, int32_t n, int32_t& info, const storage* mold) {
  // The new object first: mold may be the object released below.
  holder fresh = mold ? mold->make_empty() : base_multivect<T>().make_empty();
  reset_all();
  if (!fresh) {
    info = kvl_err_alloc_dealloc_;
    return;
  }
  v = std::move(fresh);
  info = 0;
  v->all(m, n, info);
}

template <class T>
template <class Build>
void multivect<T>::rebuild(const storage* mold, Build&& build) {
  holder fresh = mold ? mold->make_empty() : multivect_defaults<T>::get().make_empty();
  reset_all();
  if (!fresh) return;
  v = std::move(fresh);
  build(*v);
}

template <class T>
void multivect<T>::bld_x(MatView<const T> invect, const storage* mold) {
  if (v && overlaps(invect, v->v)) {
    // invect views the values about to be released: build from a copy.
    Array2<T> tmp;
    if (!tmp.allocate(invect.rows, invect.cols)) return;
    copy_block(invect, mview(tmp), invect.rows, invect.cols);
    this->bld_x(cview(tmp), mold);
    return;
  }
  rebuild(mold, [&](storage& s) { s.bld_x(invect); });
}

template <class T>
void multivect<T>::bld_n(int32_t m, int32_t n, const storage* mold) {
  rebuild(mold, [&](storage& s) { s.bld_n(m, n); });
}

template <class T>
void multivect<T>::cnv(const storage* mold) {
  holder fresh = mold ? mold->make_empty() : multivect_defaults<T>::get().make_empty();
  if (!fresh) return;  // no new object: the old one and its values stay
  if (v) {
    v->sync();
    if (v->v.allocated()) {
      fresh->bld_x(cview(v->v));
      // A copy that did not land (its failure is on the stack) would lose the values.
      if (fresh->get_nrows() != v->get_nrows() || fresh->get_ncols() != v->get_ncols() || !fresh->v.allocated())
        return;
    }
    int32_t st = 0;
    v->free(st);
  }
  v = std::move(fresh);
}

template <class T>
void multivect<T>::clone(multivect& y, int32_t& info) {
  info = 0;
  if (&y == this) return;
  y.free(info);
  if (info != 0) return;
  if (!v) return;
  Array2<T> vals = this->get_vect();
  if (vals.allocated()) {
    y.bld_x(cview(vals), v.get());
  } else if (v->v.allocated()) {
    info = kvl_err_alloc_dealloc_;  // the copy of the values could not be had
    return;
  } else {
    // No values: y is reset and gets an empty object of x's class.
    holder fresh = v->make_empty();
    y.reset_all();
    y.v = std::move(fresh);
  }
  if (!y.v) info = kvl_err_alloc_dealloc_;
}

template <class T>
void multivect<T>::free(int32_t& info) {
  info = 0;
  if (!v) return;
  v->free(info);
  if (info != 0) return;
  v.reset();
  info = 0;
}

template <class T>
void multivect<T>::reall(int32_t m, int32_t n, int32_t& info) {
  info = 0;
  if (!v) {
    this->all(m, n, info);
    if (info != 0) return;
  }
  this->asb(m, n, info);
}

template <class T>
void multivect<T>::asb(int32_t m, int32_t n, int32_t& info) {
  if (!v) {
    info = kvl_err_invalid_vect_state_;
    return;
  }
  v->asb(m, n, info);
}

// ---- Insertion ----

template <class T>
void multivect<T>::ins(int32_t n, index_view irl, MatView<const T> val, int32_t& info) {
  info = 0;
  if (!v) {
    info = kvl_err_invalid_vect_state_;
    return;
  }
  v->ins(n, irl, val, this->get_dupl(), info);
}

// ---- Forwarded access, gathers and scatters ----

template <class T>
void multivect<T>::set_vect(MatView<const T> val) {
  if (v) v->set_vect(val);
}
template <class T>
void multivect<T>::set_scal(T val) {
  if (v) v->set_scal(val);
}
template <class T>
void multivect<T>::zero() {
  if (v) v->zero();
}
template <class T>
Array2<T> multivect<T>::get_vect() {
  return v ? v->get_vect() : Array2<T>();
}
template <class T>
int32_t multivect<T>::get_nrows() const {
  return v ? v->get_nrows() : 0;
}
template <class T>
int32_t multivect<T>::get_ncols() const {
  return v ? v->get_ncols() : 0;
}
template <class T>
int64_t multivect<T>::sizeof_() const {
  return v ? v->sizeof_() : 0;
}
template <class T>
std::string_view multivect<T>::get_fmt() const {
  return v ? v->get_fmt() : "NULL ";
}
template <class T>
void multivect<T>::sync() {
  if (v) v->sync();
}
template <class T>
void multivect<T>::gthzv(int32_t n, index_view idx, StridedView<T> y) {
  if (v) v->gthzv(n, idx, y);
}
template <class T>
void multivect<T>::gthab(int32_t n, index_view idx, T alpha, T beta, StridedView<T> y) {
  if (v) v->gthab(n, idx, alpha, beta, y);
}
template <class T>
void multivect<T>::gthzv_x(int32_t i, int32_t n, index_vect& idx, StridedView<T> y) {
  if (v) v->gthzv_x(i, n, idx, y);
}
template <class T>
void multivect<T>::sctb(int32_t n, index_view idx, StridedView<const T> x, T beta) {
  if (v) v->sctb(n, idx, x, beta);
}
template <class T>
void multivect<T>::sctb_x(int32_t i, int32_t n, index_vect& idx, StridedView<const T> x, T beta) {
  if (v) v->sctb_x(i, n, idx, x, beta);
}

// ---- Settings ----

template <class T>
int32_t multivect<T>::get_dupl() const {
  return dupl;
}
template <class T>
void multivect<T>::set_dupl(int32_t val) {
  dupl = val;
}
template <class T>
bool multivect<T>::is_remote_build() const {
  return remote_build == kvl_matbld_remote_;
}
template <class T>
void multivect<T>::set_remote_build(int32_t val) {
  remote_build = val;
}

// ---- Construction functions ----

template <class T>
multivect<T> multivect<T>::size_const(int32_t m, int32_t n) {
  multivect<T> x;
  x.v = multivect_defaults<T>::get().make_empty();
  if (!x.v) return x;
  int32_t info = 0;
  x.v->bld_n(m, n);
  x.v->asb(m, n, info);
  return x;
}

template <class T>
multivect<T> multivect<T>::constructor(MatView<const T> x) {
  multivect<T> y;
  y.v = multivect_defaults<T>::get().make_empty();
  if (!y.v) return y;
  int32_t info = 0;
  y.v->bld_x(x);
  y.v->asb(static_cast<int32_t>(std::max<int64_t>(0, x.rows)), static_cast<int32_t>(std::max<int64_t>(0, x.cols)),
           info);
  return y;
}

template class multivect<int32_t>;
template class multivect<int64_t>;
template class multivect<float>;
template class multivect<double>;
template class multivect<std::complex<float>>;
template class multivect<std::complex<double>>;

}  // namespace kvl
