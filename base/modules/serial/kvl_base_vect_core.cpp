// Operations of every base vector class: life cycle, assembly, insertion, whole-vector access,
// gathers, scatters and the communication buffer; with them the shared root of the storage
// tree (kvl_dense_storage_impl.hpp). Instantiated for i l s d c z at the end.
#include <algorithm>
#include <cassert>
#include <complex>
#include <cstdint>
#include <cstring>
#include <new>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/modules/serial/kvl_dense_storage_impl.hpp"
#include "korvel/base/modules/serial/kvl_vect_util.hpp"
#include "korvel/base/serial/kvl_gth.hpp"
#include "korvel/base/serial/kvl_sct.hpp"

namespace kvl {

namespace {

constexpr int32_t dupl_refused = 321;    // an insertion policy other than add or overwrite

// Entries combuf(i..i+n-1) as a view.
template <class T>
StridedView<T> buffer_window(Array1<T>& buf, int32_t i, int32_t n) {
  // i counts from 1 and the pointer from 0: i = 4 with n = 3 covers offsets 3 to 5. Widening
  // before the subtraction keeps the bounds arithmetic in 64 bits.
  const int64_t first = static_cast<int64_t>(i) - 1;
  // Tested ahead of the assertion, so an empty window is accepted for whatever i the caller
  // passes.
  if (n <= 0) return {buf.data(), 0};
  assert(first >= 0 && first + n <= buf.size());
  return {buf.data() + first, n};
}

// Sum that wraps for integers (two's complement), as the integer classes add.
template <class T>
T add(T a, T b) {
  if constexpr (type_traits<T>::is_integer) {
    using U = std::make_unsigned_t<T>;
    // Signed overflow is undefined in C++, unsigned addition wraps: for 32-bit integers 2147483647
    // + 1 yields -2147483648.
    return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
  } else {
    return a + b;
  }
}

}  // namespace

// ---- Life cycle and assembly ----

template <class T>
void base_vect_core<T>::all(int32_t n, int32_t& info) {
  this->reset();
  kvl_realloc(n, v, info);
}

template <class T>
void base_vect_core<T>::bld_x(StridedView<const T> x) {
  // Reallocating v could free or overwrite the memory that x points to. The detour through tmp
  // costs one extra copy and is taken only on overlap.
  if (overlaps(x, v)) {
    // x views these entries: copy it out before v is reallocated.
    Array1<T> tmp;
    if (alloc_fault::take_failure() || !tmp.allocate(x.size(), first_fill::whole)) {
      kvl_errpush(kvl_err_alloc_dealloc_, "base_vect_bld");
      return;
    }
    copy_view(x, mview(tmp));
    // tmp has storage of its own, so the overlap test fails on this second pass and the recursion
    // ends there. The qualified name keeps the call in this class.
    base_vect_core<T>::bld_x(cview(tmp));
    return;
  }
  int32_t info = 0;
  realloc_to(x.size(), v, info, first_fill::whole);
  if (info != 0) {
    kvl_errpush(kvl_err_alloc_dealloc_, "base_vect_bld");
    return;
  }
  copy_view(x, mview(v));
}

template <class T>
void base_vect_core<T>::bld_mn(int32_t n) {
  int32_t info = 0;
  kvl_realloc(n, v, info);
  this->asb_m(n, info);
}

template <class T>
void base_vect_core<T>::bld_en(int64_t n) {
  int32_t info = 0;
  kvl_realloc(n, v, info);
  this->asb_e(n, info);
}

// Only grows: with 10 entries, n = 6 leaves the vector at 10 and n = 12 reallocates. The length is
// widened to 64 bits, so that one body serves both asb_m and asb_e. sync runs on every route, also
// when nothing had to grow.
template <class T>
template <class L>
void base_vect_core<T>::grow_to(L n, int32_t& info) {
  info = 0;
  if (static_cast<int64_t>(this->get_nrows()) < n) {
    kvl_realloc(n, v, info);
    if (info != 0) kvl_errpush(kvl_err_alloc_dealloc_, "vect_asb");
  }
  this->sync();
}

template <class T>
void base_vect_core<T>::asb_m(int32_t n, int32_t& info) {
  grow_to(n, info);
}

template <class T>
void base_vect_core<T>::asb_e(int64_t n, int32_t& info) {
  grow_to(n, info);
}

// ---- Insertion ----

template <class T>
void base_vect_core<T>::ins_a(int32_t n, index_view irl, StridedView<const T> val, int32_t dupl, int32_t& info) {
  info = 0;
  // With a fatal error already pending nothing is inserted, yet info is 0; a caller cannot tell
  // this from success by info alone.
  if (kvl_errstatus_fatal()) return;
  if (!v.allocated()) {
    info = kvl_err_invalid_vect_state_;
  } else if (static_cast<int64_t>(n) > std::min(irl.size(), val.size())) {
    info = kvl_err_invalid_input_;
  } else if (dupl == kvl_dupl_ovwrt_ || dupl == kvl_dupl_add_) {
    const int64_t isz = v.size();
    T* p = v.data();
    for (int32_t i = 0; i < n; ++i) {
      const int64_t k = irl[i];
      // Indices outside 1..isz are skipped without an error: for 5 entries, irl = (2, 9) stores
      // the first value and drops the second.
      if (k < 1 || k > isz) continue;
      // Entries are applied in order, so repeated indices accumulate under add and the last one
      // wins under overwrite. irl = (3, 3) and val = (1, 4) on an old value of 10 give 15 or 4.
      p[k - 1] = dupl == kvl_dupl_ovwrt_ ? val[i] : add(p[k - 1], val[i]);
    }
  } else {
    info = dupl_refused;
  }
  this->set_host();
  if (info != 0) kvl_errpush(info, "base_vect_ins");
}

template <class T>
void base_vect_core<T>::ins_v(int32_t n, index_vect& irl, base_vect<T>& val, int32_t dupl, int32_t& info) {
  info = 0;
  if (kvl_errstatus_fatal()) return;
  // ins_a works on plain views, so all three vectors are brought to the host first. *this needs it
  // as well: adding reads the old entries, and those not named in irl must remain valid.
  sync_if_dev(irl);
  sync_if_dev(val);
  sync_if_dev(*this);
  this->ins_a(n, cview(irl.v), cview(val.v), dupl, info);
  if (info != 0) kvl_errpush(info, "base_vect_ins");
}

// ---- Whole-vector access ----

template <class T>
void base_vect_core<T>::set_vect(StridedView<const T> val, std::optional<int32_t> first,
                                 std::optional<int32_t> last) {
  const int64_t nv = val.size();
  if (!v.allocated()) {
    int32_t info = 0;
    realloc_to(nv, v, info);
  }
  const int64_t first_ = first ? std::max<int64_t>(1, *first) : 1;
  // The end is bound by the vector, by the number of values and by last, if given. With 10
  // entries, 4 values and first = 8 it is min(10, 11) = 10, so the first three values go to
  // entries 8 to 10.
  int64_t last_ = std::min<int64_t>(v.size(), first_ + nv - 1);
  if (last) last_ = std::min<int64_t>(last_, *last);
  // Needed because the range may be partial: the entries around it must be current before the host
  // copy is declared valid.
  sync_if_dev(*this);
  if (last_ >= first_) {
    const int64_t len = last_ - first_ + 1;
    copy_view(val.sub(0, len), StridedView<T>(v.data() + first_ - 1, len));
  }
  this->set_host();
}

template <class T>
void base_vect_core<T>::set_scal(T val, std::optional<int32_t> first, std::optional<int32_t> last) {
  if (!v.allocated()) return;
  const int64_t first_ = first ? std::max<int64_t>(1, *first) : 1;
  int64_t last_ = v.size();
  if (last) last_ = std::min<int64_t>(last_, *last);
  sync_if_dev(*this);
  // std::fill takes a half-open range, so the 1-based last_ serves unchanged as the end: 2 to 4
  // fills offsets 1, 2 and 3.
  if (last_ >= first_) std::fill(v.data() + first_ - 1, v.data() + last_, val);
  this->set_host();
}

template <class T>
void base_vect_core<T>::zero() {
  // No synchronisation beforehand, as every old value is overwritten.
  if (v.allocated()) fill_zero(v.data(), v.size());
  this->set_host();
}

template <class T>
void base_vect_core<T>::free(int32_t& info) {
  info = 0;
  v.deallocate();
  this->free_buffer(info);
  // Runs only if the buffer was released, so info keeps the first failure, which is then reported
  // once for both steps.
  if (info == 0) this->free_comid(info);
  if (info != 0) kvl_errpush(kvl_err_alloc_dealloc_, "vect_free");
}

template <class T>
Array1<T> base_vect_core<T>::get_vect(std::optional<int32_t> n) {
  Array1<T> res;
  if (!v.allocated()) return res;
  if (!this->is_host()) this->sync();
  int64_t isz = this->get_nrows();
  // Clips the request to the stored length: of 5 entries, n = 8 returns 5 and n = -2 returns an
  // empty array.
  if (n) isz = std::max<int64_t>(0, std::min<int64_t>(isz, *n));
  if (alloc_fault::take_failure() || !res.allocate(isz, first_fill::whole)) {
    kvl_errpush(kvl_err_alloc_dealloc_, "base_get_vect");
    return Array1<T>();
  }
  copy_view(StridedView<const T>(v.data(), isz), mview(res));
  return res;
}

template <class T>
int32_t base_vect_core<T>::get_nrows() const {
  return static_cast<int32_t>(v.size());
}

template <class T>
int64_t base_vect_core<T>::sizeof_() const {
  return static_cast<int64_t>(this->get_nrows()) * entry_bytes<T>();
}

// ---- Gathers and scatters ----

template <class T>
void base_vect_core<T>::gthab(int32_t n, index_view idx, T alpha, T beta, StridedView<T> y) {
  sync_if_dev(*this);
  gthv<T>(n, idx, alpha, cview(v), beta, y);
}

template <class T>
void base_vect_core<T>::gthzv(int32_t n, index_view idx, StridedView<T> y) {
  sync_if_dev(*this);
  // The qualification is required: unqualified, the name would find this member and not the
  // kernel.
  kvl::gthzv<T>(n, idx, cview(v), y);
}

template <class T>
void base_vect_core<T>::gthzv_x(int32_t i, int32_t n, index_vect& idx, StridedView<T> y) {
  sync_if_dev(idx);
  this->gthzv(n, index_window(idx, i, n), y);
}

template <class T>
void base_vect_core<T>::sctb(int32_t n, index_view idx, StridedView<const T> x, T beta) {
  // The old entries matter here, both for the combination with beta and for positions that idx
  // does not name, so they must be current before the scatter.
  sync_if_dev(*this);
  sctv<T>(n, idx, x, beta, mview(v));
  this->set_host();
}

template <class T>
void base_vect_core<T>::sctb_x(int32_t i, int32_t n, index_vect& idx, StridedView<const T> x, T beta) {
  sync_if_dev(idx);
  this->sctb(n, index_window(idx, i, n), x, beta);
  this->set_host();
}

template <class T>
void base_vect_core<T>::gthzbuf(int32_t i, int32_t n, index_vect& idx) {
  if (!combuf.allocated()) {
    kvl_errpush(kvl_err_alloc_dealloc_, "gthzbuf");
    return;
  }
  sync_if_dev(idx);
  sync_if_dev(*this);
  // The same i and n select the index window and the buffer window, so both stay aligned. sctb_buf
  // uses the same pairing in the other direction.
  this->gthzv(n, index_window(idx, i, n), buffer_window(combuf, i, n));
}

template <class T>
void base_vect_core<T>::sctb_buf(int32_t i, int32_t n, index_vect& idx, T beta) {
  if (!combuf.allocated()) {
    kvl_errpush(kvl_err_alloc_dealloc_, "sctb_buf");
    return;
  }
  sync_if_dev(*this);
  sync_if_dev(idx);
  this->sctb(n, index_window(idx, i, n), StridedView<const T>(buffer_window(combuf, i, n)), beta);
  this->set_host();
}

// ---- Communication buffer ----

template <class T>
void base_vect_core<T>::new_buffer(int32_t n, int32_t& info) {
  kvl_realloc(n, combuf, info);
}

// ---- The storage class ----

template <class T>
base_vect<T> base_vect<T>::size_const(int32_t n) {
  base_vect<T> x;
  int32_t info = 0;
  // x starts empty, so asb_m does the allocation, through the qualified name and thus without
  // virtual dispatch.
  x.base_vect<T>::asb_m(n, info);
  return x;
}

template <class T>
base_vect<T> base_vect<T>::constructor(StridedView<const T> x) {
  base_vect<T> y;
  y.base_vect<T>::bld_x(x);
  int32_t info = 0;
  y.base_vect<T>::asb_m(static_cast<int32_t>(x.size()), info);
  return y;
}

// The template bodies live in this source file, so other sources can link only against the types
// instantiated here. A new entry type has to be covered by these lists.
KVL_FOR_EACH_TYPE(KVL_INSTANTIATE_DENSE_STORAGE, base_vect, 1)
KVL_FOR_EACH_TYPE(KVL_INSTANTIATE_CLASS, base_vect_core)
KVL_FOR_EACH_TYPE(KVL_INSTANTIATE_CLASS, base_vect)

}  // namespace kvl
