// Multivector containers of the six element types: life cycle, insertion, forwarded access,
// gathers and scatters, settings. Instantiated for i l s d c z at the end.
#include "korvel/base/modules/serial/kvl_multivect.hpp"

#include <algorithm>
#include <complex>
#include <cstdint>

#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_dense_container_impl.hpp"
#include "korvel/base/modules/serial/kvl_multivect_util.hpp"

namespace kvl {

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
  holder fresh = this->from_mold_or_plain(mold);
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
  holder fresh = this->from_mold_or_default(mold);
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
void multivect<T>::clone(multivect& y, int32_t& info) {
  this->clone_into(y, info, [&] {
    // No values: y is reset and gets an empty object of x's class.
    holder fresh = v->make_empty();
    y.reset_all();
    y.v = std::move(fresh);
  });
}

template <class T>
void multivect<T>::reall(int32_t m, int32_t n, int32_t& info) {
  this->reall_to(info, m, n);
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
Array2<T> multivect<T>::get_vect() {
  return v ? v->get_vect() : Array2<T>();
}
template <class T>
int32_t multivect<T>::get_ncols() const {
  return v ? v->get_ncols() : 0;
}
template <class T>
void multivect<T>::gthzv_x(int32_t i, int32_t n, index_vect& idx, StridedView<T> y) {
  if (v) v->gthzv_x(i, n, idx, y);
}
template <class T>
void multivect<T>::sctb_x(int32_t i, int32_t n, index_vect& idx, StridedView<const T> x, T beta) {
  if (v) v->sctb_x(i, n, idx, x, beta);
}

// ---- Construction functions ----

template <class T>
multivect<T> multivect<T>::size_const(int32_t m, int32_t n) {
  return multivect<T>::made([&](base_multivect<T>& s) {
    int32_t info = 0;
    s.bld_n(m, n);
    s.asb(m, n, info);
  });
}

template <class T>
multivect<T> multivect<T>::constructor(MatView<const T> x) {
  return multivect<T>::made([&](base_multivect<T>& s) {
    int32_t info = 0;
    s.bld_x(x);
    s.asb(static_cast<int32_t>(std::max<int64_t>(0, x.rows)), static_cast<int32_t>(std::max<int64_t>(0, x.cols)),
          info);
  });
}

KVL_FOR_EACH_TYPE(KVL_INSTANTIATE_DENSE_CONTAINER, base_multivect, multivect)
KVL_FOR_EACH_TYPE(KVL_INSTANTIATE_CLASS, multivect)

}  // namespace kvl
