// What the fronts of every storage format share: the operation letter, the state test with its
// host hook, the flag test and the operand lengths (products and solves); the host hook alone,
// the scaling side and the unit diagonal made explicit (norms and scalings). Internal to
// base/serial/impl/.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/base/modules/auxil/kvl_string.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"

namespace kvl::mat_front {

// The letter upper-cased, "N" when absent.
inline char letter(std::optional<char> trans) {
  const char c = trans.value_or('N');
  return kvl_toupperc(std::string_view(&c, 1))[0];
}

// 1121 unless a is assembled; then device data is synchronised (the one change a read-only
// operation makes). False after a failure, info set and the record pushed.
template <class Mat>
inline bool assembled(const Mat& a, kvl_err_scope& scope, int32_t& info) {
  if (!a.is_asb()) {
    info = scope.fail(kvl_err_invalid_mat_state_);
    return false;
  }
  if (a.is_dev()) const_cast<Mat&>(a).sync();
  return true;
}

// 1121 unless the flag holds (the solves: flagged triangular, sorted by rows).
inline bool flagged(bool flag, kvl_err_scope& scope, int32_t& info) {
  if (!flag) info = scope.fail(kvl_err_invalid_mat_state_);
  return flag;
}

// 36 with (3, lx, n) when x holds fewer than n values (rows), else (5, ly, m) when y holds
// fewer than m.
inline bool long_enough(int64_t lx, int64_t n, int64_t ly, int64_t m, kvl_err_scope& scope, int32_t& info) {
  if (lx < n) {
    info = scope.fail(kvl_err_input_asize_small_i_, {.l_err = {3, lx, n}});
    return false;
  }
  if (ly < m) {
    info = scope.fail(kvl_err_input_asize_small_i_, {.l_err = {5, ly, m}});
    return false;
  }
  return true;
}

// Device data synchronised first (host-only here: the hooks do nothing).
template <class Mat>
inline void synced(const Mat& a) {
  if (a.is_dev()) const_cast<Mat&>(a).sync();
}

// The start value of every sum of a: 1 under the unit flag, else 0.
template <class T, class Mat>
inline T start_of(const Mat& a) {
  return a.is_unit() ? T(1) : T(0);
}

// The scaling side: rows for an absent side or "L" (any case), columns for any other letter.
inline bool by_columns(std::optional<char> side) {
  if (!side) return false;
  const char c = *side;
  return kvl_toupperc(std::string_view(&c, 1))[0] != 'L';
}

// A scaling's first step: an implicit unit diagonal made explicit. False, with 4010
// "make_nonunit" pushed, when a still reports the flag afterwards.
template <class Mat>
inline bool nonunit(Mat& a, kvl_err_scope& scope, int32_t& info) {
  if (!a.is_unit()) return true;
  a.make_nonunit();
  if (!a.is_unit()) return true;
  info = scope.fail_from("make_nonunit");
  return false;
}

}  // namespace kvl::mat_front
