// The conversion steps of compressed storage, written once over the layout
// (kvl_compressed_layout.hpp): CSR runs them with its rows as lines, CSC with its columns.
// No step pushes a record of its own or runs a handler (info is the callee's), but
// copy_to_coo's 4010 "allocate_mnnz" under "to_coo" for a COO target left without room.
//
// From COO (the format's own mv_from_coo / cp_from_coo pick the steps):
//   take_lines   a built from a COO whose entries are in line order, taking its idx and val;
//                the COO then freed. The pointers come first (kvl::line_ptrs::scan), so a
//                failure to obtain them, or lines found out of order, change nothing;
//   copy_lines   the same from copies of the COO's whole idx and val; the COO unchanged;
//   settled      the code after a normalised source (lines out of order: an internal error);
//   copy_entries a COO's entries 1..min(nnz, capacity) and header copied raw into another.
//   Entries outside the matrix are dropped (line_ptrs::compact).
// To COO:
//   copy_to_coo / move_to_coo  the entries in storage order, the lines filled in from the
//                pointers (line_ptrs::fill_lines), then sorted by rows: by construction when
//                the lines are rows, else by the COO's fix (its status in info). A matrix
//                whose view is not ok (pointers absent, short or all 0) gives no entries.
//                move_to_coo obtains the COO's line array first (a failure: b freed, a whole).
// Between two objects of exactly the format's class:
//   direct_copy  the pointers (lines + 1), idx(1:nz) and val(1:nz) in arrays of max(nz, 1)
//                (4 bytes, through kvl_realloc's kernel) or nz (8 bytes, through kvl_cpy, which
//                refuses while an error is pending) elements; the source's header. A failed step
//                frees the target;
//   direct_move  the header and the three arrays handed over; the source released (its free).
// The fmt forms (roads<L, F>): one object as both does nothing; exactly COO: the COO operation;
// exactly F: direct; any other class through a temporary COO. The target-filling step of the
// from forms is F's own (qualified); the calls on the other object and the source's release
// are virtual. When a move's second step fails, what the temporary holds goes back into the
// source (kvl::coo_give_back).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/serial/impl/kvl_compressed_layout.hpp"
#include "korvel/base/serial/impl/kvl_coo_give_back.hpp"
#include "korvel/base/serial/impl/kvl_coo_reach.hpp"
#include "korvel/base/serial/impl/kvl_csr_arrays.hpp"
#include "korvel/base/serial/kvl_line_ptrs.hpp"

namespace kvl::compressed {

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

// ---- From COO ----
enum class took { done, out_of_order, failed };

// The lines of src's entries, scanned into p (obtained here; slots after lines + 1 hold 0); the
// order found. A failure to obtain p is its code in info. p, like the line array a move into
// COO builds, is an ordinary block: the round trips through COO (transposes, unit diagonal,
// zero cleaning) free and take blocks of the same size, which the heap then serves again
// without faulting them in.
template <class L, class V, class I>
bool line_pointers(const coo<V, I>& src, Array1<I>& p, line_ptrs::order& o, int32_t& info) {
  const I nl = std::max<I>(L::lines(src), 0), ni = L::others(src);
  info = csr_arrays::fresh<I>(p, L::ptr_slots(nl, ni), first_fill::any);
  if (info != 0) return false;
  o = line_ptrs::scan<I>(coo_reach(src), L::coo_line(src).data(), L::coo_idx(src).data(), nl, ni, p.data());
  std::fill(p.data() + nl + 1, p.end(), I(0));
  return true;
}

// a's header becomes src's, its arrays p, idx, val (src's entries, the inside ones first when
// some were outside).
template <class L, class A, class V, class I>
void commit(A& a, const coo<V, I>& src, Array1<I>& p, Array1<I>& idx, Array1<V>& val, line_ptrs::order o) {
  const I nl = std::max<I>(L::lines(src), 0);
  if (o == line_ptrs::order::outside)
    line_ptrs::compact<V, I>(coo_reach(src), L::coo_line(src).data(), idx.data(), val.data(), nl, L::others(src),
                             p.data());
  copy_header(a, src);
  L::ptr(a) = std::move(p);
  L::idx(a) = std::move(idx);
  a.val = std::move(val);
  a.set_host();
}

template <class L, class A, class V, class I>
took take_lines(A& a, coo<V, I>& src, int32_t& info) {
  Array1<I> p;
  line_ptrs::order o{};
  if (!line_pointers<L>(src, p, o, info)) return took::failed;
  if (o == line_ptrs::order::out_of_order) return took::out_of_order;
  commit<L>(a, src, p, L::coo_idx(src), src.val, o);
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

// Nothing of a changes when src's lines are out of order or its pointers cannot be had; a
// later failure leaves a without the arrays it had (code in info).
template <class L, class A, class V, class I>
took copy_lines(A& a, const coo<V, I>& src, int32_t& info) {
  Array1<I> p;
  line_ptrs::order o{};
  if (!line_pointers<L>(src, p, o, info)) return took::failed;
  if (o == line_ptrs::order::out_of_order) return took::out_of_order;
  auto& idx = L::idx(a);
  info = copy_whole(L::coo_idx(src), idx);
  if (info == 0) info = copy_whole(src.val, a.val);
  if (info != 0) return took::failed;
  commit<L>(a, src, p, idx, a.val, o);
  return took::done;
}

// After a normalisation the lines are in order.
inline int32_t settled(took t, int32_t info) { return t == took::out_of_order ? kvl_err_internal_error_ : info; }

// dst gets src's header, sort status, count and entries 1..min(nnz, capacity) in arrays of
// max(that, 1) elements, nothing normalised; the reallocation's code on failure (dst's arrays
// then as the failed step left them).
template <class V, class I>
int32_t copy_entries(const coo<V, I>& src, coo<V, I>& dst) {
  const I nz = coo_reach(src);
  const int64_t len = std::max<int64_t>(nz, 1);
  int32_t info = csr_arrays::fresh<I>(dst.ia, len);
  if (info == 0) info = csr_arrays::fresh<I>(dst.ja, len);
  if (info == 0) info = csr_arrays::fresh<I>(dst.val, len);
  if (info != 0) return info;
  copy_header(dst, src);
  copy_block(src.ia.data(), nz, dst.ia.data());
  copy_block(src.ja.data(), nz, dst.ja.data());
  copy_block(src.val.data(), nz, dst.val.data());
  dst.set_count(nz);
  dst.set_sort_status(src.get_sort_status());
  dst.set_host();
  return 0;
}

// ---- To COO ----
// b, holding entries in line order, marked or made sorted by rows (its fix; status in info).
template <class L, class V, class I>
void settle_rows(coo<V, I>& b, int32_t& info) {
  if constexpr (L::line_order == kvl_row_major_) {
    b.set_sort_status(kvl_row_major_);
    b.set_asb();
    b.set_host();
  } else {
    b.set_sort_status(kvl_unsorted_);
    b.fix(info);
  }
}

template <class L, class A>
void copy_to_coo(const A& a, coo<typename A::value_type, typename A::index_type>& b, int32_t& info) {
  using I = typename A::index_type;
  info = 0;
  if (a.is_dev()) const_cast<A&>(a).sync();
  const auto v = lines_view<L>(a);
  const I nz = static_cast<I>(v.nz);
  b.allocate_mnnz(a.get_nrows(), a.get_ncols(), nz);
  const int64_t need = std::max<int64_t>(nz, 1);
  if (b.ia.size() < need || b.ja.size() < need || b.val.size() < need) {
    b.free();
    info = kvl_err_from_subroutine_;
    kvl_errpush(info, "to_coo", {.a_err = "allocate_mnnz"});
    return;
  }
  copy_header(b, a);
  if (v.ok) line_ptrs::fill_lines<I>(L::lines(a), v.ptr, nz, L::coo_line(b).data());
  copy_block(v.idx, nz, L::coo_idx(b).data());
  copy_block(v.val, nz, b.val.data());
  b.set_count(nz);
  settle_rows<L>(b, info);
}

template <class L, class A>
void move_to_coo(A& a, coo<typename A::value_type, typename A::index_type>& b, int32_t& info) {
  using I = typename A::index_type;
  info = 0;
  if (a.is_dev()) a.sync();
  const auto v = lines_view<L>(a);
  const I nz = static_cast<I>(v.nz);
  Array1<I> lines;
  info = csr_arrays::fresh<I>(lines, std::max<int64_t>(nz, 1), first_fill::any);
  if (info != 0) {
    b.free();
    return;
  }
  if (v.ok) line_ptrs::fill_lines<I>(L::lines(a), v.ptr, nz, lines.data());
  copy_header(b, a);
  b.set_count(nz);
  L::coo_line(b) = std::move(lines);
  L::coo_idx(b) = std::move(L::idx(a));
  b.val = std::move(a.val);
  a.free();
  settle_rows<L>(b, info);
}

// ---- Between two objects of the format's class ----
template <class L, class A>
int32_t direct_copy(A& dst, const A& src) {
  using I = typename A::index_type;
  using V = typename A::value_type;
  if (src.is_dev()) const_cast<A&>(src).sync();
  copy_header(dst, src);
  const auto& sp = L::ptr(src);
  auto& dp = L::ptr(dst);
  auto& dx = L::idx(dst);
  const int64_t np = std::min<int64_t>(static_cast<int64_t>(std::max<I>(L::lines(src), 0)) + 1, sp.size());
  if constexpr (L::header_only_without_ptrs) {
    if (np < static_cast<int64_t>(std::max<I>(L::lines(src), 0)) + 1) {
      dp.deallocate();
      dx.deallocate();
      dst.val.deallocate();
      dst.set_host();
      return 0;
    }
  }
  const auto v = lines_view<L>(src);
  const int64_t nz = v.nz;
  int32_t info = 0;
  if (!sp.allocated()) dp.deallocate();
  if constexpr (std::is_same_v<I, int32_t>) {
    const int64_t cap = std::max<int64_t>(nz, 1);
    if (sp.allocated()) info = csr_arrays::fresh<I>(dp, np);
    if (info == 0) info = csr_arrays::fresh<I>(dx, cap);
    if (info == 0) info = csr_arrays::fresh<I>(dst.val, cap);
    if (info == 0) {
      copy_block(sp.data(), np, dp.data());
      copy_block(L::idx(src).data(), nz, dx.data());
      copy_block(src.val.data(), nz, dst.val.data());
    }
  } else {
    // Sections of exactly their lengths, each copied only after the one before.
    if (sp.allocated()) {
      dp.deallocate();
      kvl_cpy(StridedView<const I>(sp.data(), np), dp, info);
    }
    if (info == 0) {
      dx.deallocate();
      kvl_cpy(StridedView<const I>(L::idx(src).data(), nz), dx, info);
    }
    if (info == 0) {
      dst.val.deallocate();
      kvl_cpy(StridedView<const V>(src.val.data(), nz), dst.val, info);
    }
  }
  if (info != 0) dst.A::free();  // the class's own release: an ECSR target keeps its list
  dst.set_host();
  return info;
}

template <class L, class A>
void direct_move(A& dst, A& src) {
  if (src.is_dev()) src.sync();
  copy_header(dst, src);
  L::ptr(dst) = std::move(L::ptr(src));
  L::idx(dst) = std::move(L::idx(src));
  dst.val = std::move(src.val);
  src.free();
  dst.set_host();
}

// ---- With every format ----
template <class L, class F>
struct roads {
  using V = typename F::value_type;
  using I = typename F::index_type;
  using object = base_mat<V, I>;
  using coo = coo_sparse_mat<V, I>;

  static void cp_to(const F& a, object& b, int32_t& info) {
    info = 0;
    if (&b == static_cast<const object*>(&a)) return;
    if (typeid(b) == typeid(coo)) return a.cp_to_coo(static_cast<coo&>(b), info);
    if (typeid(b) == typeid(F)) {
      info = direct_copy<L>(static_cast<F&>(b), a);
      return;
    }
    coo tmp;
    a.cp_to_coo(tmp, info);
    if (info == 0) b.mv_from_coo(tmp, info);
  }

  static void cp_from(F& a, const object& b, int32_t& info) {
    info = 0;
    if (&b == static_cast<const object*>(&a)) return;
    if (typeid(b) == typeid(coo)) return a.F::cp_from_coo(static_cast<const coo&>(b), info);
    if (typeid(b) == typeid(F)) {
      info = direct_copy<L>(a, static_cast<const F&>(b));
      return;
    }
    coo tmp;
    b.cp_to_coo(tmp, info);
    if (info == 0) a.F::mv_from_coo(tmp, info);
  }

  static void mv_to(F& a, object& b, int32_t& info) {
    info = 0;
    if (&b == static_cast<object*>(&a)) return;
    if (typeid(b) == typeid(coo)) return a.mv_to_coo(static_cast<coo&>(b), info);
    if (typeid(b) == typeid(F)) return direct_move<L>(static_cast<F&>(b), a);
    coo tmp;
    a.mv_to_coo(tmp, info);
    if (info == 0) b.mv_from_coo(tmp, info);
    // What the temporary still holds goes back into a.
    if (info != 0) coo_give_back(a, tmp);
  }

  static void mv_from(F& a, object& b, int32_t& info) {
    info = 0;
    if (&b == static_cast<object*>(&a)) return;
    if (typeid(b) == typeid(coo)) return a.F::mv_from_coo(static_cast<coo&>(b), info);
    if (typeid(b) == typeid(F)) return direct_move<L>(a, static_cast<F&>(b));
    coo tmp;
    b.mv_to_coo(tmp, info);
    if (info == 0) a.F::mv_from_coo(tmp, info);
    // What the temporary still holds goes back into b.
    if (info != 0) coo_give_back(b, tmp);
  }
};

}  // namespace kvl::compressed
