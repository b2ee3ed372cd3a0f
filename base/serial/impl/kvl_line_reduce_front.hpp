// The fronts of the norms, sums, diagonal and scalings over compressed storage, shared by
// every format that holds a kvl::csr_view of its entries: view_of(a) gives the view (CSR: rows
// as lines; CSC: columns as lines), and each sum or scaling is told whether the matrix's rows
// are the view's lines or its indices. Internal to base/serial/impl/.
//
// A view that is not ok is 1121 under the operation's name (result 0, d and values kept, info
// 1121 where there is one). A short d: 36 (1, size, m or n) for the sums, 35 (2, size) for the
// diagonal and scalv. A unit diagonal is the start value of every sum, d(1:min(m, n)) = 1 in
// the diagonal, and is stored first by the scalings (4010 "make_nonunit" when the flag stays).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/serial/impl/kvl_mat_front.hpp"
#include "korvel/base/serial/kvl_coo_reduce.hpp"
#include "korvel/base/serial/kvl_line_reduce.hpp"

namespace kvl::line_reduce_front {

// The passes a matrix's rows or columns take: those of the view's lines or of its indices.
enum class along : uint8_t { lines, indices };

// t = view_of(a) after a's host hook; false, with 1121 pushed under `name`, when it is not ok.
// (The scopes open only on a failure: nothing else runs under them.)
template <class Mat, class F, class View>
bool viewed(const Mat& a, F view_of, View& t, std::string_view name) {
  mat_front::synced(a);
  t = view_of(a);
  if (t.ok) return true;
  kvl_err_scope scope(name);
  scope.fail(kvl_err_invalid_mat_state_);
  return false;
}

// One of the sums into d (Abs: of moduli), `how` the passes of the summed lines; d needs at
// least `need` (m or n) elements.
template <bool Abs, class Mat, class F, class D>
void sums(const Mat& a, F view_of, along how, std::span<D> d, int64_t need, std::string_view name) {
  decltype(view_of(a)) t;
  if (!viewed(a, view_of, t, name)) return;
  const auto len = static_cast<int64_t>(d.size());
  if (len < need) {
    kvl_err_scope scope(name);
    scope.fail(kvl_err_input_asize_small_i_, {.l_err = {1, len, need}});
    return;
  }
  const D start = mat_front::start_of<D>(a);
  if (how == along::indices) {
    line_reduce::index_sums<Abs>(t, start, d.data(), len);
  } else {
    line_reduce::line_sums<Abs>(t, start, d.data());
  }
}

// The largest modulus of the stored values (and the unit's 1); 0 after a refusal.
template <class Mat, class F>
auto maxval(const Mat& a, F view_of) {
  decltype(view_of(a)) t;
  using R = typename Mat::real_type;
  if (!viewed(a, view_of, t, "maxval")) return R(0);
  return coo_reduce::max_modulus(t.val, t.nz, a.is_unit());
}

// d(1:min(m, n)) the diagonal (the last stored (i, i), 0 without one; 1 under the unit flag),
// zeros past it.
template <class Mat, class F, class V>
void get_diag(const Mat& a, F view_of, std::span<V> d, int32_t& info) {
  info = 0;
  decltype(view_of(a)) t;
  if (!viewed(a, view_of, t, "get_diag")) {
    info = kvl_err_invalid_mat_state_;
    return;
  }
  const int64_t k = std::max<int64_t>(std::min<int64_t>(a.get_nrows(), a.get_ncols()), 0);
  const auto len = static_cast<int64_t>(d.size());
  if (len < k) {
    kvl_err_scope scope("get_diag");
    info = scope.fail(kvl_err_input_asize_invalid_i_, {.l_err = {2, len}});
    return;
  }
  if (a.is_unit()) {
    std::fill_n(d.data(), k, V(1));
  } else {
    line_reduce::diagonal(t, d.data(), k);
  }
  std::fill(d.begin() + k, d.end(), V{});
}

// The rows (side absent or "L") or the columns scaled by d, `rows` the passes of the rows;
// val_of(a) the view's values, writable (both taken after the unit diagonal is stored).
template <class Mat, class F, class G, class V>
void scalv(Mat& a, F view_of, G val_of, along rows, std::span<const V> d, int32_t& info, std::optional<char> side) {
  kvl_err_scope scope("scal");
  info = 0;
  mat_front::synced(a);
  if (!mat_front::nonunit(a, scope, info)) return;
  const auto t = view_of(a);
  if (!mat_front::flagged(t.ok, scope, info)) return;
  const bool cols = mat_front::by_columns(side);
  const auto len = static_cast<int64_t>(d.size());
  if (len < (cols ? a.get_ncols() : a.get_nrows())) {
    info = scope.fail(kvl_err_input_asize_invalid_i_, {.l_err = {2, len}});
    return;
  }
  if ((rows == along::lines) != cols) {
    line_reduce::scale_lines(t, val_of(a), d.data());
  } else {
    line_reduce::scale_indices(t, val_of(a), d.data());
  }
  a.set_host();
}

// Every stored value times s.
template <class Mat, class F, class G, class V>
void scals(Mat& a, F view_of, G val_of, V s, int32_t& info) {
  kvl_err_scope scope("scals");
  info = 0;
  mat_front::synced(a);
  if (!mat_front::nonunit(a, scope, info)) return;
  const auto t = view_of(a);
  if (!mat_front::flagged(t.ok, scope, info)) return;
  line_reduce::scale_values(val_of(a), t.nz, s);
  a.set_host();
}

}  // namespace kvl::line_reduce_front
