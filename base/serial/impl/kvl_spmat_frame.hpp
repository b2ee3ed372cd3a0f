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

#include <cstddef>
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
  // A literal name is kept by reference by the scope (no copy on the way in).
  template <std::size_t N>
  frame(mode m, const char (&name)[N]) : name_(name) {
    if (m == mode::save) es_.emplace(name);
  }
  frame(mode m, std::string_view name) : name_(name) {
    if (m == mode::save) es_.emplace(name_);
  }
  frame(const frame&) = delete;
  frame& operator=(const frame&) = delete;

  // The state check S on container c; on failure 1121 is pushed (and put in *info).
  template <state S, class C>
  bool check(const C& c, int32_t* info = nullptr) {
    bool ok = false;
    if constexpr (S == state::present)
      ok = static_cast<bool>(c.a);
    else if constexpr (S == state::not_null)
      ok = !c.is_null();
    else
      ok = c.a && (c.a->is_bld() || c.a->is_upd());  // the container's is_bld, is_upd
    if (!ok) [[unlikely]]
      refuse(info);
    return ok;
  }
  // A record of the operation's own; returns the code.
  int32_t fail(int32_t code, const kvl_err_args& args = {}) { return scope().fail(code, args); }
  // 4010 naming the callee.
  int32_t fail_from(std::string_view callee) { return scope().fail_from(callee); }
  // A callee's status: true when it failed (the frame then ends through the handler).
  bool failed_by(int32_t st) {
    if (st == 0) [[likely]]
      return false;
    handle(st);
    return true;
  }

 private:
  [[gnu::noinline]] void refuse(int32_t* info) {
    const int32_t code = fail(kvl_err_invalid_mat_state_);
    if (info) *info = code;
  }
  [[gnu::noinline]] void handle(int32_t st) {
    if (kvl_err_scope::error_pending())
      scope().mark_failed();
    else
      scope().fail(st);
  }
  kvl_err_scope& scope() {
    if (!es_) es_.emplace(name_);
    return *es_;
  }
  std::string_view name_;
  std::optional<kvl_err_scope> es_;
};

}  // namespace kvl::spmat_frame
