// Pieces shared by the descriptor creation routines: the size agreement, the verdict, the
// overlap records and the new record left by a failure.
#pragma once

#include <cstdint>
#include <span>

#include "korvel/base/internals/kvi_common.hpp"
#include "korvel/base/modules/desc/kvl_desc.hpp"
#include "korvel/base/modules/kvl_error.hpp"

namespace kvi::crea {

// Process 0 broadcasts (a, b, its large-size threshold); every other process compares a and b
// with its own (550 with 1 or 2) and, when adopt is set, takes the threshold. A process that
// failed before only takes part.
void agree_sizes(const kvl_ctxt_type& ctxt, int32_t me, kvl_err_scope& es, int32_t& info, int64_t a, int64_t b,
                 bool adopt);

// One maximum over the failure flags: a process that succeeded while another failed gets 4010
// "on another process". True when every process succeeded.
bool verdict(const kvl_ctxt_type& ctxt, kvl_err_scope& es, int32_t& info);

// rec holds records (global index, k, k processes), then -1: each global index becomes its
// local index in desc's map and the description goes to kvi_bld_tmpovrl. Non-zero when an
// index has no local number, the description cannot be had or the builder fails.
int32_t overlap_from_records(std::span<const int64_t> rec, kvl_desc_type& desc);

// The overlap builder on the empty description.
int32_t no_overlap(kvl_desc_type& desc);

// desc becomes a new record marked as left by a failed allocation when info is non-zero at
// scope end.
struct fresh_on_failure {
  kvl_desc_type& desc;
  const int32_t& info;
  fresh_on_failure(kvl_desc_type& d, const int32_t& i) : desc(d), info(i) {}
  fresh_on_failure(const fresh_on_failure&) = delete;
  fresh_on_failure& operator=(const fresh_on_failure&) = delete;
  ~fresh_on_failure() {
    if (info == 0) return;
    desc.destroy();
    desc.alloc_failed = true;
  }
};

// The start of a creation routine once desc is reset and no error is pending: the error scope
// (parallel handler), the new record on failure, info 0, rank and process count (2010 without
// a context: ok false) and the trace lines.
class creation {
 public:
  creation(std::string_view name, const kvl_ctxt_type& ctxt, kvl_desc_type& desc, int32_t& info)
      : es(name, ctxt), fresh_(desc, info) {
    info = 0;
    ok = kvi::context_ranks(es, ctxt, me, np, info);
  }
  kvl_err_scope es;
  int32_t me = -1, np = -1;
  bool ok = false;
  void trace(const kvl::fmt::FreeLine& what) const {
    if (tracing_) kvi::trace(me, es.name(), what);
  }

 private:
  fresh_on_failure fresh_;
  bool tracing_ = kvl_get_debug_level() >= 1;
};

}  // namespace kvi::crea
