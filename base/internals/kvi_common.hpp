// Pieces shared by the descriptor internals and the assembly: the context check, trace
// lines and sorted distinct lists.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace kvi {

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

inline void sort_unique(std::vector<int32_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace kvi
