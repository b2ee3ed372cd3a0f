// CSR conversions: to and from COO, to and from every other format.
//
// From COO the row pointers come from one pass over the rows and columns
// (kvl::line_ptrs::scan): a COO sorted by rows keeps its entries where they are; one whose rows
// are found out of order is normalised as an unsorted one; entries outside the matrix are
// dropped (line_ptrs::compact). The pointers are obtained before anything changes hands.
// The fmt forms: a COO or CSR object of exactly the family's class in one step, any other class
// through a temporary COO; the target-filling step of the from forms is this class's own
// (qualified), the calls on the other object and the source's release are virtual.
#include <algorithm>
#include <complex>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_coo_give_back.hpp"
#include "korvel/base/serial/impl/kvl_coo_reach.hpp"
#include "korvel/base/serial/impl/kvl_csr_arrays.hpp"
#include "korvel/base/serial/impl/kvl_csr_reach.hpp"
#include "korvel/base/serial/kvl_line_ptrs.hpp"

namespace kvl {

namespace {

template <class V, class I>
using csr = csr_sparse_mat<V, I>;
template <class V, class I>
using coo = coo_sparse_mat<V, I>;

// The ten header fields of src, copied into dst.
template <class V, class I>
void copy_header(base_mat<V, I>& dst, const base_mat<V, I>& src) {
  dst = src;
}

template <class T>
void copy_block(const T* s, int64_t n, T* d) {
  if (n > 0) std::memcpy(d, s, static_cast<std::size_t>(n) * sizeof(T));
}

// Pointer slots of a CSR built from COO: 4 bytes max(nr + 1, nc + 1) (those after nr + 1 are 0),
// 8 bytes nr + 1.
template <class I>
int64_t ptr_slots(I nr, I nc) {
  const int64_t r = std::max<I>(nr, 0);
  if constexpr (std::is_same_v<I, int32_t>) return std::max<int64_t>(r, nc) + 1;
  return r + 1;
}

// The rows of src's entries, scanned into p (obtained here); the order found. A failure to
// obtain p is its code in info. p, like the ia a move into COO builds, is an ordinary block: the
// round trips through COO (transposes, unit diagonal, zero cleaning) free and take blocks of
// the same size, which the heap then serves again without faulting them in.
template <class V, class I>
bool row_pointers(const coo<V, I>& src, Array1<I>& p, line_ptrs::order& o, int32_t& info) {
  const I nr = std::max<I>(src.get_nrows(), 0);
  info = csr_arrays::fresh<I>(p, ptr_slots(nr, src.get_ncols()), first_fill::any);
  if (info != 0) return false;
  o = line_ptrs::scan<I>(coo_reach(src), src.ia.data(), src.ja.data(), nr, src.get_ncols(), p.data());
  std::fill(p.data() + nr + 1, p.end(), I(0));
  return true;
}

// a's header becomes src's, its arrays p, ja, val (src's entries, the inside ones first when
// some were outside).
template <class V, class I>
void commit(csr<V, I>& a, const coo<V, I>& src, Array1<I>& p, Array1<I>& ja, Array1<V>& val, line_ptrs::order o) {
  const I nr = std::max<I>(src.get_nrows(), 0);
  if (o == line_ptrs::order::outside)
    line_ptrs::compact<V, I>(coo_reach(src), src.ia.data(), ja.data(), val.data(), nr, src.get_ncols(), p.data());
  copy_header(a, src);
  a.irp = std::move(p);
  a.ja = std::move(ja);
  a.val = std::move(val);
  a.set_host();
}

enum class took { done, out_of_order, failed };

// a built from src, whose ja and val it takes; src then freed (its own free). Nothing changes
// when src's rows are out of order or the pointers cannot be had (code in info).
template <class V, class I>
took take_rows(csr<V, I>& a, coo<V, I>& src, int32_t& info) {
  Array1<I> p;
  line_ptrs::order o{};
  if (!row_pointers(src, p, o, info)) return took::failed;
  if (o == line_ptrs::order::out_of_order) return took::out_of_order;
  commit(a, src, p, src.ja, src.val, o);
  src.free();
  return took::done;
}

// dst a copy of the whole of src (its length and lower bound), src absent making dst absent;
// storage of that shape is kept.
template <class T>
int32_t copy_whole(const Array1<T>& src, Array1<T>& dst) {
  int32_t info = 0;
  if (!src.allocated() || src.extent(1) != dst.extent(1) || src.lbound_read(1) != dst.lbound_read(1))
    dst.deallocate();
  kvl_ab_cpy(src, dst, info);
  return info;
}

// a built from copies of src's ja and val; src unchanged. Nothing of a changes when src's rows
// are out of order or its pointers cannot be had; a later failure leaves a without the arrays
// it had (code in info).
template <class V, class I>
took copy_rows(csr<V, I>& a, const coo<V, I>& src, int32_t& info) {
  Array1<I> p;
  line_ptrs::order o{};
  if (!row_pointers(src, p, o, info)) return took::failed;
  if (o == line_ptrs::order::out_of_order) return took::out_of_order;
  info = copy_whole(src.ja, a.ja);
  if (info == 0) info = copy_whole(src.val, a.val);
  if (info != 0) return took::failed;
  commit(a, src, p, a.ja, a.val, o);
  return took::done;
}

// After a normalisation the rows are in order.
int32_t settled(took t, int32_t info) { return t == took::out_of_order ? kvl_err_internal_error_ : info; }

// ---- CSR to CSR ----
// dst a copy of src: irp(1:nr+1) (the pointers src has, absent staying absent), ja(1:nz) and
// val(1:nz), in arrays of max(nz, 1) (4 bytes) or nz (8 bytes) elements; src's header. A
// failed step frees dst; dst is marked host-resident either way.
template <class V, class I>
int32_t direct_copy(csr<V, I>& dst, const csr<V, I>& src) {
  if (src.is_dev()) const_cast<csr<V, I>&>(src).sync();
  copy_header(dst, src);
  const int64_t nz = csr_rows(src).nz;
  const int64_t np = std::min<int64_t>(static_cast<int64_t>(std::max<I>(src.m, 0)) + 1, src.irp.size());
  int32_t info = 0;
  if (!src.irp.allocated()) dst.irp.deallocate();
  if constexpr (std::is_same_v<I, int32_t>) {
    const int64_t cap = std::max<int64_t>(nz, 1);
    if (src.irp.allocated()) info = csr_arrays::fresh<I>(dst.irp, np);
    if (info == 0) info = csr_arrays::fresh<I>(dst.ja, cap);
    if (info == 0) info = csr_arrays::fresh<I>(dst.val, cap);
    if (info == 0) {
      copy_block(src.irp.data(), np, dst.irp.data());
      copy_block(src.ja.data(), nz, dst.ja.data());
      copy_block(src.val.data(), nz, dst.val.data());
    }
  } else {
    // Sections of exactly their lengths, each copied only after the one before.
    if (src.irp.allocated()) {
      dst.irp.deallocate();
      kvl_cpy(StridedView<const I>(src.irp.data(), np), dst.irp, info);
    }
    if (info == 0) {
      dst.ja.deallocate();
      kvl_cpy(StridedView<const I>(src.ja.data(), nz), dst.ja, info);
    }
    if (info == 0) {
      dst.val.deallocate();
      kvl_cpy(StridedView<const V>(src.val.data(), nz), dst.val, info);
    }
  }
  if (info != 0) dst.csr_sparse_mat<V, I>::free();  // the CSR release: an ECSR target keeps its list
  dst.set_host();
  return info;
}

// dst takes src's header and arrays; src released through its own free.
template <class V, class I>
void direct_move(csr<V, I>& dst, csr<V, I>& src) {
  if (src.is_dev()) src.sync();
  copy_header(dst, src);
  dst.irp = std::move(src.irp);
  dst.ja = std::move(src.ja);
  dst.val = std::move(src.val);
  src.free();
  dst.set_host();
}

}  // namespace

// ---- With COO ----
template <class V, sparse_index I>
void csr_sparse_mat<V, I>::cp_from_coo(const coo& b, int32_t& info) {
  info = 0;
  if (b.is_dev()) const_cast<coo&>(b).sync();
  if (b.is_by_rows()) {
    const took t = copy_rows(*this, b, info);
    if (t == took::failed) csr_sparse_mat::free();
    if (t != took::out_of_order) return;
  }
  // A normalised copy: b is not sorted by rows, or says so wrongly.
  coo tmp;
  tmp.coo::cp_from_coo(b, info);
  if (info == 0 && b.is_by_rows()) {
    tmp.coo::set_sort_status(kvl_unsorted_);
    tmp.coo::fix(info);
  }
  if (info != 0) return;
  const took t = take_rows(*this, tmp, info);
  info = settled(t, info);
  if (info != 0) csr_sparse_mat::free();
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::mv_from_coo(coo& b, int32_t& info) {
  info = 0;
  if (b.is_dev()) b.sync();
  if (!b.is_by_rows()) {
    b.fix(info);
    if (info != 0) return;
  }
  took t = take_rows(*this, b, info);
  if (t == took::out_of_order) {
    b.set_sort_status(kvl_unsorted_);
    b.fix(info);
    if (info != 0) return;
    t = take_rows(*this, b, info);
  }
  info = settled(t, info);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::cp_to_coo(coo& b, int32_t& info) const {
  info = 0;
  if (this->is_dev()) const_cast<csr_sparse_mat*>(this)->sync();
  const csr_view<V, I> v = csr_rows(*this);
  const I nr = this->get_nrows(), nz = static_cast<I>(v.nz);
  b.allocate_mnnz(nr, this->get_ncols(), nz);
  const int64_t need = std::max<int64_t>(nz, 1);
  if (b.ia.size() < need || b.ja.size() < need || b.val.size() < need) {
    b.free();
    info = kvl_err_from_subroutine_;
    kvl_errpush(info, "to_coo", {.a_err = "allocate_mnnz"});
    return;
  }
  copy_header(b, *this);
  if (v.ok) line_ptrs::fill_lines<I>(nr, v.ptr, nz, b.ia.data());
  copy_block(v.idx, nz, b.ja.data());
  copy_block(v.val, nz, b.val.data());
  b.set_count(nz);
  b.set_sort_status(kvl_row_major_);
  b.set_asb();
  b.set_host();
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::mv_to_coo(coo& b, int32_t& info) {
  info = 0;
  if (this->is_dev()) this->sync();
  const csr_view<V, I> v = csr_rows(*this);
  const I nz = static_cast<I>(v.nz);
  Array1<I> ia;
  info = csr_arrays::fresh<I>(ia, std::max<int64_t>(nz, 1), first_fill::any);
  if (info != 0) {
    b.free();
    return;
  }
  if (v.ok) line_ptrs::fill_lines<I>(this->m, v.ptr, nz, ia.data());
  copy_header(b, *this);
  b.set_count(nz);
  b.ia = std::move(ia);
  b.ja = std::move(ja);
  b.val = std::move(val);
  this->free();
  b.set_sort_status(kvl_row_major_);
  b.set_asb();
  b.set_host();
}

// ---- With every format ----
template <class V, sparse_index I>
void csr_sparse_mat<V, I>::cp_to_fmt(object& b, int32_t& info) const {
  info = 0;
  if (&b == static_cast<const object*>(this)) return;
  if (typeid(b) == typeid(coo)) return this->cp_to_coo(static_cast<coo&>(b), info);
  if (typeid(b) == typeid(csr_sparse_mat)) {
    info = direct_copy(static_cast<csr_sparse_mat&>(b), *this);
    return;
  }
  coo tmp;
  this->cp_to_coo(tmp, info);
  if (info == 0) b.mv_from_coo(tmp, info);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::cp_from_fmt(const object& b, int32_t& info) {
  info = 0;
  if (&b == static_cast<const object*>(this)) return;
  if (typeid(b) == typeid(coo)) return csr_sparse_mat::cp_from_coo(static_cast<const coo&>(b), info);
  if (typeid(b) == typeid(csr_sparse_mat)) {
    info = direct_copy(*this, static_cast<const csr_sparse_mat&>(b));
    return;
  }
  coo tmp;
  b.cp_to_coo(tmp, info);
  if (info == 0) csr_sparse_mat::mv_from_coo(tmp, info);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::mv_to_fmt(object& b, int32_t& info) {
  info = 0;
  if (&b == static_cast<object*>(this)) return;
  if (typeid(b) == typeid(coo)) return this->mv_to_coo(static_cast<coo&>(b), info);
  if (typeid(b) == typeid(csr_sparse_mat)) return direct_move(static_cast<csr_sparse_mat&>(b), *this);
  coo tmp;
  this->mv_to_coo(tmp, info);
  if (info == 0) b.mv_from_coo(tmp, info);
  // What the temporary still holds goes back into this matrix.
  if (info != 0) coo_give_back(*this, tmp);
}

template <class V, sparse_index I>
void csr_sparse_mat<V, I>::mv_from_fmt(object& b, int32_t& info) {
  info = 0;
  if (&b == static_cast<object*>(this)) return;
  if (typeid(b) == typeid(coo)) return csr_sparse_mat::mv_from_coo(static_cast<coo&>(b), info);
  if (typeid(b) == typeid(csr_sparse_mat)) return direct_move(*this, static_cast<csr_sparse_mat&>(b));
  coo tmp;
  b.mv_to_coo(tmp, info);
  if (info == 0) csr_sparse_mat::mv_from_coo(tmp, info);
  // What the temporary still holds goes back into b.
  if (info != 0) coo_give_back(b, tmp);
}

#define KVL_CSR_CONV_MEMBERS(V, I)                                                         \
  template void csr_sparse_mat<V, I>::cp_from_coo(const coo_sparse_mat<V, I>&, int32_t&); \
  template void csr_sparse_mat<V, I>::mv_from_coo(coo_sparse_mat<V, I>&, int32_t&);       \
  template void csr_sparse_mat<V, I>::cp_to_coo(coo_sparse_mat<V, I>&, int32_t&) const;   \
  template void csr_sparse_mat<V, I>::mv_to_coo(coo_sparse_mat<V, I>&, int32_t&);         \
  template void csr_sparse_mat<V, I>::cp_to_fmt(base_mat<V, I>&, int32_t&) const;         \
  template void csr_sparse_mat<V, I>::cp_from_fmt(const base_mat<V, I>&, int32_t&);       \
  template void csr_sparse_mat<V, I>::mv_to_fmt(base_mat<V, I>&, int32_t&);               \
  template void csr_sparse_mat<V, I>::mv_from_fmt(base_mat<V, I>&, int32_t&);
#define KVL_CSR_CONV_INSTANTIATE(L, V) \
  KVL_CSR_CONV_MEMBERS(V, int32_t)     \
  KVL_CSR_CONV_MEMBERS(V, int64_t)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_CONV_INSTANTIATE)
#undef KVL_CSR_CONV_INSTANTIATE
#undef KVL_CSR_CONV_MEMBERS

}  // namespace kvl
