// Where compressed storage keeps its parts: the lines (CSR: the rows; CSC: the columns), their
// pointers, the other index of each entry, and the arrays of a COO object that hold the same
// roles. The shared storage and conversion steps (kvl_compressed_storage.hpp,
// kvl_compressed_conv.hpp) take a layout as their first template argument, so CSR and CSC run
// one code with the roles exchanged. lines_view is the kvl::csr_view of such an object.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/serial/kvl_csr_view.hpp"

namespace kvl::compressed {

// CSR: rows as lines; irp the pointers, ja the columns.
struct csr_layout {
  // The COO order that groups entries by lines.
  static constexpr int32_t line_order = kvl_row_major_;
  template <class A>
  static auto& ptr(A& a) {
    return a.irp;
  }
  template <class A>
  static auto& idx(A& a) {
    return a.ja;
  }
  // The line extent and the other one, of a header or of a shape (m, n).
  template <class H>
  static auto lines(const H& h) {
    return h.m;
  }
  template <class H>
  static auto others(const H& h) {
    return h.n;
  }
  template <class I>
  static I line_extent(I m, I /*n*/) {
    return m;
  }
  // The arrays of a COO object in the same roles.
  template <class C>
  static auto& coo_line(C& b) {
    return b.ia;
  }
  template <class C>
  static auto& coo_idx(C& b) {
    return b.ja;
  }
  // Pointer slots built from COO: 4 bytes max(nr + 1, nc + 1) (those after nr + 1 hold 0),
  // 8 bytes nr + 1.
  template <class I>
  static int64_t ptr_slots(I nl, I ni) {
    const int64_t r = std::max<I>(nl, 0);
    if constexpr (std::is_same_v<I, int32_t>) return std::max<int64_t>(r, ni) + 1;
    return r + 1;
  }
  // A direct copy from a source whose pointers do not cover its lines copies the pointers it
  // has (and no entries).
  static constexpr bool header_only_without_ptrs = false;
};

// CSC: columns as lines; icp the pointers, ia the rows.
struct csc_layout {
  static constexpr int32_t line_order = kvl_col_major_;
  template <class A>
  static auto& ptr(A& a) {
    return a.icp;
  }
  template <class A>
  static auto& idx(A& a) {
    return a.ia;
  }
  template <class H>
  static auto lines(const H& h) {
    return h.n;
  }
  template <class H>
  static auto others(const H& h) {
    return h.m;
  }
  template <class I>
  static I line_extent(I /*m*/, I n) {
    return n;
  }
  template <class C>
  static auto& coo_line(C& b) {
    return b.ja;
  }
  template <class C>
  static auto& coo_idx(C& b) {
    return b.ia;
  }
  // nc + 1.
  template <class I>
  static int64_t ptr_slots(I nl, I /*ni*/) {
    return static_cast<int64_t>(std::max<I>(nl, 0)) + 1;
  }
  // A direct copy from a source whose pointers do not cover its columns copies the header
  // alone (the target's arrays released, as a move leaves them).
  static constexpr bool header_only_without_ptrs = true;
};

// The stored entries of a as its passes may read them (nz 0 unless the pointers describe the
// arrays).
template <class L, class A>
inline auto lines_view(const A& a) {
  using I = typename A::index_type;
  using V = typename A::value_type;
  const auto& p = L::ptr(a);
  const auto& x = L::idx(a);
  return csr_view<V, I>::make(p.data(), p.size(), x.data(), x.size(), a.val.data(), a.val.size(), L::lines(a),
                              L::others(a));
}

}  // namespace kvl::compressed
