// The workers of the COO triangular solves, on plain arrays: op(T) z = x for a triangle given
// as entries sorted by rows, z written into y. tra selects the transpose, ctra (without tra)
// the conjugate transpose (the transpose in the real members), neither the plain solve;
// lower and unit describe the triangle. One sweep of a cursor that never moves back: forward
// or backward substitution by rows (plain), or elimination by columns after y = x
// (transposed). The diagonal entry is the one the cursor meets in the row; a non-unit row whose
// diagonal entry is not met is solved as if a zero were stored. Entries 1..nz are read no
// further than the entry arrays; an entry whose column is not one the sweep may use at that
// point (inside 1..nr, before the row in a lower, after it in an upper triangle) is skipped, so
// y is read only where it is final and every element of y(1:nr) is written.
//
// inner_coosv works on x(1:nr), y(1:nr); inner_coosm on rows 1..nr and columns 1..nc of the
// blocks, all columns in one sweep with a workspace of nc values (info 4010 when it cannot be
// had). Both return 1121 without writing y when `sorted` is false; they push no record.
#pragma once

#include <cstdint>
#include <span>

#include "korvel/base/modules/infra/kvl_views.hpp"

namespace kvl {

template <class V>
void inner_coosv(bool tra, bool ctra, bool lower, bool unit, bool sorted, int32_t nr, int32_t nz,
                 std::span<const int32_t> ia, std::span<const int32_t> ja, std::span<const V> val,
                 std::span<const V> x, std::span<V> y, int32_t& info);

template <class V>
void inner_coosm(bool tra, bool ctra, bool lower, bool unit, bool sorted, int32_t nr, int64_t nc, int32_t nz,
                 std::span<const int32_t> ia, std::span<const int32_t> ja, std::span<const V> val,
                 MatView<const V> x, MatView<V> y, int32_t& info);

}  // namespace kvl
