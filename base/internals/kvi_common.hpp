// Pieces shared by the descriptor internals and the assembly: the context check, trace
// lines, sorted distinct lists, and the two outcomes of an allocation of the standard
// containers that fails (a report where the verdict can still be agreed, else the job's end).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstdint>
#include <iterator>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace kvi {

// Runs f, whose standard containers allocate; false when an allocation failed (or the
// allocation fault hook fails this one). Nothing else in f may throw.
template <class F>
bool had_memory(F&& f) noexcept {
  if (kvl::alloc_fault::take_failure()) return false;
  try {
    f();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

// A buffer that an exchange needs cannot be had while its partners may already wait in it: the
// job ends with "<routine>: no memory for the exchange".
[[noreturn]] inline void no_memory_for_exchange(const kvl_ctxt_type& ctxt, std::string_view routine) noexcept {
  std::string text(routine);
  text += ": no memory for the exchange";
  kvl::io::write_line(kvl::io::stderr_unit, (kvl::fmt::FreeLine() << text).str());
  kvl_abort_mpik(ctxt);
  std::abort();  // not reached: the abort ends the process
}

// Runs the body of such an exchange: a failed allocation in it ends the job as above.
template <class F>
void exchange_or_abort(const kvl_ctxt_type& ctxt, std::string_view routine, F&& body) noexcept {
  try {
    body();
    return;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  no_memory_for_exchange(ctxt, routine);
}

// Rank and process count of ctxt; without a context (np = -1) error 2010 and false.
inline bool context_ranks(kvl_err_scope& es, const kvl_ctxt_type& ctxt, int32_t& me, int32_t& np, int32_t& info) {
  kvl_info_mpik(ctxt, me, np);
  if (np != -1) return true;
  info = es.fail(kvl_err_context_error_);
  return false;
}

// A trace line on the debug unit: rank, routine, then the text and values. No barrier.
inline void trace(int32_t me, std::string_view name, const kvl::fmt::FreeLine& what) {
  const int32_t unit = kvl_get_debug_unit();
  kvl::io::write_line(unit, (kvl::fmt::FreeLine() << me << name).str() + what.str());
  kvl::io::flush(unit);
}

// The distinct values of v, ascending, in linear time for the lists the assembly makes: an
// ascending list is only squeezed, and values spread over at most 64 per entry (process
// numbers, owned local indices) are placed through a bit table.
inline std::vector<int32_t> distinct_sorted(std::span<const int32_t> v) {
  std::vector<int32_t> out;
  if (std::is_sorted(v.begin(), v.end())) {
    out.reserve(v.size());
    std::unique_copy(v.begin(), v.end(), std::back_inserter(out));
    return out;
  }
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  const int64_t base = *lo;
  const auto span = static_cast<uint64_t>(int64_t{*hi} - base) + 1;
  if (span / 64 > v.size()) {
    out.assign(v.begin(), v.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  std::vector<uint64_t> bits(static_cast<std::size_t>((span + 63) / 64), 0);
  for (const int32_t x : v) {
    const auto u = static_cast<uint64_t>(int64_t{x} - base);
    bits[static_cast<std::size_t>(u >> 6)] |= uint64_t{1} << (u & 63);
  }
  for (std::size_t w = 0; w < bits.size(); ++w) {
    for (uint64_t b = bits[w]; b != 0; b &= b - 1)
      out.push_back(static_cast<int32_t>(base + static_cast<int64_t>(64 * w) + std::countr_zero(b)));
  }
  return out;
}

inline void sort_unique(std::vector<int32_t>& v) { v = distinct_sorted(v); }

// The same in place, without allocating: v ascending and without repeats. Values in 0..4095
// (process numbers) are marked in a table on the stack, others sorted.
inline void sort_unique_in_place(std::vector<int32_t>& v) {
  constexpr int32_t marked = 4096;
  if (std::all_of(v.begin(), v.end(), [](int32_t x) { return x >= 0 && x < marked; })) {
    uint64_t seen[marked / 64] = {};
    int32_t top = -1;
    for (const int32_t x : v) {
      seen[x >> 6] |= uint64_t{1} << (x & 63);
      top = std::max(top, x);
    }
    std::size_t n = 0;
    for (int32_t w = 0; w <= top >> 6; ++w)
      for (uint64_t bits = seen[w]; bits != 0; bits &= bits - 1) v[n++] = w * 64 + __builtin_ctzll(bits);
    v.resize(n);
    return;
  }
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace kvi
