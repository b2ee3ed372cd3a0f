// Operations of every vector container: life cycle, insertion, access, gathers, scatters,
// hooks and settings. Instantiated for i l s d c z at the end.
#include <complex>
#include <cstdint>

#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_dense_container_impl.hpp"
#include "korvel/base/modules/serial/kvl_vect.hpp"
#include "korvel/base/modules/serial/kvl_vect_util.hpp"

namespace kvl {

// ---- Life cycle ----

template <class T>
void vect_core<T>::all(int32_t n, int32_t& info, const storage* mold) {
  // The new object first: mold may be the object released below.
  holder fresh = this->from_mold_or_plain(mold);
  if (v) this->free(info);
  // A v that is still set means free did not release the old object, which then stays in place
  // while fresh is dropped. If only fresh is missing, the old object is already gone and the
  // container ends without storage. Both cases replace whatever status free gave.
  if (v || !fresh) {
    info = kvl_err_alloc_dealloc_;
    return;
  }
  v = std::move(fresh);
  info = 0;
  v->all(n, info);
}

// Shared by bld_x, bld_mn and bld_en, which have no status argument: a failure shows only in what
// v holds afterwards. build runs at most once, and only on a new empty object already owned by v.
template <class T>
template <class Build>
void vect_core<T>::rebuild(const storage* mold, Build&& build) {
  // Made before the release because mold may point at the very object that free destroys.
  holder fresh = this->from_mold_or_default(mold);
  if (v) {
    int32_t st = 0;
    this->free(st);
  }
  // The status in st is not consulted; whether v is empty decides if the release worked.
  if (v || !fresh) return;
  v = std::move(fresh);
  build(*v);
}

template <class T>
void vect_core<T>::bld_x(StridedView<const T> invect, const storage* mold) {
  // Without this branch, rebuild would free the entries before the storage's bld_x reads them, for
  // instance when a container is rebuilt from every second entry of its own array.
  if (v && overlaps(invect, v->v)) {
    // invect views the entries about to be released: build from a copy.
    Array1<T> tmp;
    // When the copy cannot be allocated, the container keeps its old storage and values, as
    // nothing has been released yet.
    if (!tmp.allocate(invect.size(), first_fill::whole)) return;
    copy_view(invect, mview(tmp));
    // The recursion stops after one level: tmp has its own memory, so the overlap test fails the
    // second time. tmp lives until the inner build has finished.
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
  // n stays 64-bit all the way to the storage, unlike the int32_t count of bld_mn.
  rebuild(mold, [&](storage& s) { s.bld_en(n); });
}

template <class T>
void vect_core<T>::clone(vect<T>& y, int32_t& info) {
  this->clone_into(y, info, [&] { y.cnv(v.get()); });  // no values: an empty object of x's class
}

template <class T>
void vect_core<T>::reall(int32_t n, int32_t& info) {
  this->reall_to(info, n);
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
  // All three containers must own storage, since two of the objects are dereferenced below. The
  // test precedes any look at n, so even n = 0 reports the invalid state when one is missing.
  if (!v || !irl.v || !val.v) {
    info = kvl_err_invalid_vect_state_;
    return;
  }
  v->ins_v(n, *irl.v, *val.v, this->get_dupl(), info);
}

// ---- Forwarded access and hooks ----

template <class T>
void vect_core<T>::set_vect(StridedView<const T> val, std::optional<int32_t> first, std::optional<int32_t> last) {
  if (v) v->set_vect(val, first, last);
}
template <class T>
void vect_core<T>::set_scal(T val, std::optional<int32_t> first, std::optional<int32_t> last) {
  if (v) v->set_scal(val, first, last);
}
template <class T>
Array1<T> vect_core<T>::get_vect(std::optional<int32_t> n) {
  return v ? v->get_vect(n) : Array1<T>();
}
template <class T>
bool vect_core<T>::is_dev() const {
  return v ? v->is_dev() : false;
}
template <class T>
bool vect_core<T>::is_host() const {
  // A container without storage counts as host-resident and, below, as synchronised, so a caller
  // that syncs only device data skips it.
  return v ? v->is_host() : true;
}
template <class T>
bool vect_core<T>::is_sync() const {
  return v ? v->is_sync() : true;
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

// ---- The remote-entry count ----

template <class T>
int32_t vect_core<T>::get_nrmv() const {
  return nrmv;
}
template <class T>
void vect_core<T>::set_nrmv(int32_t val) {
  // Only the count changes; rmtv and rmidx keep their size and contents.
  nrmv = val;
}

// ---- Construction functions ----

template <class T>
vect<T> vect<T>::size_const(int32_t n) {
  return vect<T>::made([&](base_vect<T>& s) {
    int32_t info = 0;
    s.bld_mn(n);
    s.asb_m(n, info);
  });
}

template <class T>
vect<T> vect<T>::constructor(StridedView<const T> x) {
  return vect<T>::made([&](base_vect<T>& s) {
    int32_t info = 0;
    s.bld_x(x);
    // The view's size is 64-bit but asb_m takes an int32_t, so x may hold at most 2147483647
    // entries. info stays local and is not reported to the caller.
    s.asb_m(static_cast<int32_t>(x.size()), info);
  });
}

// Explicit instantiation covers only members whose definitions have been seen by this point, so
// new template member bodies belong above these lines.
KVL_FOR_EACH_TYPE(KVL_INSTANTIATE_DENSE_CONTAINER, base_vect, vect)
KVL_FOR_EACH_TYPE(KVL_INSTANTIATE_CLASS, vect_core)
KVL_FOR_EACH_TYPE(KVL_INSTANTIATE_CLASS, vect)

}  // namespace kvl
