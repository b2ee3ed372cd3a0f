// Operations of every base multivector class: life cycle, assembly, row insertion,
// whole-block access, gathers, scatters and the communication buffer; with them the shared
// root of the storage tree (kvl_dense_storage_impl.hpp). Instantiated for i l s d c z at the end.
#include <algorithm>
#include <complex>
#include <cstdint>
#include <new>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_base_multivect.hpp"
#include "korvel/base/modules/serial/kvl_dense_storage_impl.hpp"
#include "korvel/base/modules/serial/kvl_multivect_util.hpp"
#include "korvel/base/modules/serial/kvl_vect_util.hpp"
#include "korvel/base/serial/kvl_gth.hpp"
#include "korvel/base/serial/kvl_sct.hpp"

namespace kvl {

namespace {

// The info code ins reports for a duplicate policy that is neither overwrite nor add; v is then
// left as it was.
constexpr int32_t dupl_refused = 321;

}  // namespace

// ---- Life cycle and assembly ----

template <class T>
void base_multivect_core<T>::all(int32_t m, int32_t n, int32_t& info) {
  // The shared root's state is reset before v is sized; info comes from the reallocation alone.
  this->reset();
  kvl_realloc(m, n, v, info);
}

template <class T>
void base_multivect_core<T>::bld_x(MatView<const T> x) {
  // Reallocating v would pull the storage out from under an overlapping x. The temporary is
  // separate storage, so the second pass goes straight to the copy, and the qualified call keeps a
  // derived override from being entered again. If the temporary can't be had, v is still
  // untouched.
  if (overlaps(x, v)) {
    // x views these values: copy it out before v is reallocated.
    Array2<T> tmp;
    if (alloc_fault::take_failure() || !tmp.allocate(x.rows, x.cols)) {
      kvl_errpush(kvl_err_alloc_dealloc_, "base_mlv_vect_bld");
      return;
    }
    copy_block(x, mview(tmp), x.rows, x.cols);
    base_multivect_core<T>::bld_x(cview(tmp));
    return;
  }
  int32_t info = 0;
  realloc2_to(x.rows, x.cols, v, info);
  if (info != 0) {
    kvl_errpush(kvl_err_alloc_dealloc_, "base_mlv_vect_bld");
    return;
  }
  copy_block(x, mview(v), x.rows, x.cols);
}

// With v already m x n, the asb of this class returns at once. The call is virtual, so a derived
// class still gets its own assembly step.
template <class T>
void base_multivect_core<T>::bld_n(int32_t m, int32_t n) {
  int32_t info = 0;
  kvl_realloc(m, n, v, info);
  this->asb(m, n, info);
}

template <class T>
void base_multivect_core<T>::asb(int32_t m, int32_t n, int32_t& info) {
  info = 0;
  // Enough rows and columns means nothing to do, so a larger v is never cut down here. One short
  // dimension forces the exact shape: a 10 x 2 block with asb(8, 3) becomes 8 x 3 and loses rows 9
  // and 10. asb(0, 0) on an unallocated v leaves it unallocated.
  if (this->get_nrows() >= m && this->get_ncols() >= n) return;
  kvl_realloc(m, n, v, info);
  if (info != 0) kvl_errpush(kvl_err_alloc_dealloc_, "vect_asb");
}

// ---- Insertion ----

template <class T>
void base_multivect_core<T>::ins(int32_t n, index_view irl, MatView<const T> val, int32_t dupl, int32_t& info) {
  // All argument checks come before the first write, so a refused call changes nothing. val may
  // have fewer columns than v; the remaining columns keep their values.
  info = 0;
  if (kvl_errstatus_fatal()) return;
  const int64_t isz = this->get_nrows(), ncols = this->get_ncols();
  if (!v.allocated()) {
    info = kvl_err_invalid_vect_state_;
  } else if (static_cast<int64_t>(n) > std::min(irl.size(), val.rows) || val.cols > ncols) {
    info = kvl_err_invalid_input_;  // too few rows or positions, or more columns than v
  } else if (dupl == kvl_dupl_ovwrt_ || dupl == kvl_dupl_add_) {
    const MatView<T> y = mview(v);
    const bool add = dupl == kvl_dupl_add_;
    for (int32_t i = 0; i < n; ++i) {
      const int64_t r = irl[i];
      // Row numbers outside 1..isz are skipped without an error, and info stays 0.
      if (r < 1 || r > isz) continue;
      for (int64_t j = 0; j < val.cols; ++j) {
        T& e = y(r - 1, j);
        // Rows are taken in order, so repeated row numbers build on each other. With irl = {2, 2},
        // values 5 and 7 and an old entry of 1, overwrite leaves 7 and add leaves 13.
        e = add ? e + val(i, j) : val(i, j);  // integer sums wrap (-fwrapv)
      }
    }
  } else {
    info = dupl_refused;
  }
  if (info != 0) kvl_errpush(info, "base_mlv_vect_ins");
}

// ---- Whole-block access ----

template <class T>
void base_multivect_core<T>::set_vect(MatView<const T> val) {
  if (overlaps(val, v)) {
    Array2<T> tmp;
    if (!tmp.allocate(val.rows, val.cols)) return;
    copy_block(val, mview(tmp), val.rows, val.cols);
    base_multivect_core<T>::set_vect(cview(tmp));
    return;
  }
  if (!v.allocated()) {
    int32_t info = 0;
    realloc2_to(val.rows, val.cols, v, info);
    if (info != 0) return;
  }
  // An allocated v keeps its shape and takes only the common leading block. For a 4 x 3 v and a 6
  // x 2 val, rows 1 to 4 of columns 1 and 2 are replaced and column 3 stays.
  const int64_t nr = std::min<int64_t>(this->get_nrows(), val.rows);
  const int64_t nc = std::min<int64_t>(this->get_ncols(), val.cols);
  copy_block(val, mview(v), nr, nc);
}

template <class T>
void base_multivect_core<T>::set_scal(T val) {
  if (v.allocated()) std::fill(v.begin(), v.end(), val);
}

template <class T>
void base_multivect_core<T>::zero() {
  if (v.allocated()) fill_zero(v.data(), v.size());
}

template <class T>
void base_multivect_core<T>::free(int32_t& info) {
  info = 0;
  v.deallocate();
}

template <class T>
Array2<T> base_multivect_core<T>::get_vect() {
  Array2<T> res;
  if (!v.allocated()) return res;
  // The sync comes before the copy so that the result holds the current values. The result is
  // independent of v, and it is unallocated when v is unallocated or memory runs out; only the
  // second case pushes a record.
  this->sync();
  const int64_t m = this->get_nrows(), n = this->get_ncols();
  if (alloc_fault::take_failure() || !res.allocate(m, n)) {
    kvl_errpush(kvl_err_alloc_dealloc_, "base_mlv_get_vect");
    return Array2<T>();
  }
  copy_block(cview(v), mview(res), m, n);
  return res;
}

template <class T>
int32_t base_multivect_core<T>::get_nrows() const {
  return v.allocated() ? static_cast<int32_t>(v.extent(1)) : 0;
}

template <class T>
int32_t base_multivect_core<T>::get_ncols() const {
  return v.allocated() ? static_cast<int32_t>(v.extent(2)) : 0;
}

template <class T>
int64_t base_multivect_core<T>::sizeof_() const {
  return multivect_entry_bytes<T>() * this->get_nrows() * this->get_ncols();
}

// ---- Gathers and scatters ----

template <class T>
void base_multivect_core<T>::gthab(int32_t n, index_view idx, T alpha, T beta, StridedView<T> y) {
  sync_if_dev(*this);
  // Without an allocated v nothing is gathered and y keeps its contents; gthzv and gthzm do the
  // same.
  if (v.allocated()) gthmv<T>(n, this->get_ncols(), idx, alpha, cview(v), beta, y);
}

template <class T>
void base_multivect_core<T>::gthzv(int32_t n, index_view idx, StridedView<T> y) {
  sync_if_dev(*this);
  if (v.allocated()) gthzmv<T>(n, this->get_ncols(), idx, cview(v), y);
}

template <class T>
void base_multivect_core<T>::gthzm(int32_t n, index_view idx, MatView<T> y) {
  sync_if_dev(*this);
  if (v.allocated()) gthzmm<T>(n, this->get_ncols(), idx, cview(v), y);
}

template <class T>
void base_multivect_core<T>::gthzv_x(int32_t i, int32_t n, index_vect& idx, StridedView<T> y) {
  sync_if_dev(*this);
  // No test of v is needed here, since gthzv makes its own.
  this->gthzv(n, index_window(idx, i, n), y);
}

template <class T>
void base_multivect_core<T>::sctb(int32_t n, index_view idx, StridedView<const T> x, T beta) {
  // A scatter changes only the listed rows, so v has to be current first, or the other rows would
  // be stale once set_host is called. An unallocated v passes 0 columns and an empty view.
  sync_if_dev(*this);
  sctmv<T>(n, this->get_ncols(), idx, x, beta, mview(v));
  this->set_host();
}

template <class T>
void base_multivect_core<T>::sctbr2(int32_t n, index_view idx, MatView<const T> x, T beta) {
  sync_if_dev(*this);
  sctmm<T>(n, this->get_ncols(), idx, x, beta, mview(v));
  this->set_host();
}

template <class T>
void base_multivect_core<T>::sctb_x(int32_t i, int32_t n, index_vect& idx, StridedView<const T> x, T beta) {
  this->sctb(n, index_window(idx, i, n), x, beta);
}

template <class T>
void base_multivect_core<T>::gthzbuf(int32_t i, int32_t ixb, int32_t n, index_vect& idx) {
  if (!combuf.allocated()) {
    kvl_errpush(kvl_err_alloc_dealloc_, "gthzbuf");
    return;
  }
  sync_if_dev(idx);
  sync_if_dev(*this);
  // The product is formed in 64 bits because n times the columns can exceed the int32_t range.
  // Four rows of 3 columns take 12 entries from ixb on, with row 2 of column 3 as the 10th of
  // them.
  const int64_t need = static_cast<int64_t>(n) * this->get_ncols();
  this->gthzv(n, index_window(idx, i, n), buffer_from(combuf, ixb, need));
}

template <class T>
void base_multivect_core<T>::sctb_buf(int32_t i, int32_t iyb, int32_t n, index_vect& idx, T beta) {
  if (!combuf.allocated()) {
    kvl_errpush(kvl_err_alloc_dealloc_, "sctb_buf");
    return;
  }
  sync_if_dev(*this);
  sync_if_dev(idx);
  const int64_t need = static_cast<int64_t>(n) * this->get_ncols();
  // The block is read in the layout gthzbuf writes, so n and the column count must match those
  // used to fill it.
  this->sctb(n, index_window(idx, i, n), StridedView<const T>(buffer_from(combuf, iyb, need)), beta);
  this->set_host();
}

// ---- Communication buffer ----

template <class T>
void base_multivect_core<T>::new_buffer(int32_t n, int32_t& info) {
  // The size follows the column count at the time of the call: n = 5 with 3 columns gives 15
  // entries. If v gains columns later, the buffer must be made again before gthzbuf or sctb_buf
  // uses it. With v unallocated the size asked for is 0.
  realloc_to(static_cast<int64_t>(n) * this->get_ncols(), combuf, info);
}

// ---- The storage class ----

template <class T>
base_multivect<T> base_multivect<T>::size_const(int32_t m, int32_t n) {
  base_multivect<T> x;
  int32_t info = 0;
  // info is not handed back, so a failed allocation shows only in the pushed record and in the
  // object's size.
  x.base_multivect<T>::asb(m, n, info);
  return x;
}

template <class T>
base_multivect<T> base_multivect<T>::constructor(MatView<const T> x) {
  base_multivect<T> y;
  y.base_multivect<T>::bld_x(x);
  int32_t info = 0;
  // After a successful bld_x the shape already fits and this returns at once; it reallocates only
  // if v was left too small.
  y.base_multivect<T>::asb(static_cast<int32_t>(x.rows), static_cast<int32_t>(x.cols), info);
  return y;
}

// The member bodies live in this source, so these instantiations supply what the header declares
// extern. They must follow the definitions, as an explicit class instantiation covers only members
// defined by that point.
KVL_FOR_EACH_TYPE(KVL_INSTANTIATE_DENSE_STORAGE, base_multivect, 2)
KVL_FOR_EACH_TYPE(KVL_INSTANTIATE_CLASS, base_multivect_core)
KVL_FOR_EACH_TYPE(KVL_INSTANTIATE_CLASS, base_multivect)

}  // namespace kvl
