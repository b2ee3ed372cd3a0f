// The frame of the sparse matrix containers' operations: the error idiom in one of its two
// forms and the state check, over kvl_err_scope. Internal to the container sources.
//
//   save  the action is saved and switched to return at once (kvl_err_scope made at entry):
//         storage operations called inside only push their records;
//   read  the action in force is used as it stands: a scope is opened only when the operation
//         itself fails, so storage operations called inside run their handlers as they would
//         alone.
// The checks: storage present, not null, build or update; a failed one is 1121 under the
// routine name, with nothing else. A callee's non-zero status ends through the handler with
// the callee's records; one that came without a record gets its code under the routine name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"

namespace kvl::spmat_frame {

enum class mode { save, read };
enum class state { present, not_null, bld_or_upd };

// Per-member routine names ("d_asb", "ld_asb").
template <class V, sparse_index I>
struct names {
  static constexpr mat_name<V, I> asb{"?_asb"};
};

class frame {
 public:
  frame(mode m, std::string_view name) : name_(name) {
    if (m == mode::save) es_.emplace(name_);
  }
  frame(const frame&) = delete;
  frame& operator=(const frame&) = delete;

  // The state check on container c; on failure 1121 is pushed (and put in *info).
  template <class C>
  bool check(const C& c, state s, int32_t* info = nullptr) {
    bool ok = false;
    switch (s) {
      case state::present:
        ok = static_cast<bool>(c.a);
        break;
      case state::not_null:
        ok = !c.is_null();
        break;
      case state::bld_or_upd:
        ok = c.is_bld() || c.is_upd();
        break;
    }
    if (!ok) {
      const int32_t code = fail(kvl_err_invalid_mat_state_);
      if (info) *info = code;
    }
    return ok;
  }
  // A record of the operation's own; returns the code.
  int32_t fail(int32_t code, const kvl_err_args& args = {}) { return scope().fail(code, args); }
  // 4010 naming the callee.
  int32_t fail_from(std::string_view callee) { return scope().fail_from(callee); }
  // A callee's status: true when it failed (the frame then ends through the handler).
  bool failed_by(int32_t st) {
    if (st == 0) return false;
    if (kvl_err_scope::error_pending())
      scope().mark_failed();
    else
      scope().fail(st);
    return true;
  }

 private:
  kvl_err_scope& scope() {
    if (!es_) es_.emplace(name_);
    return *es_;
  }
  std::string_view name_;
  std::optional<kvl_err_scope> es_;
};

}  // namespace kvl::spmat_frame
