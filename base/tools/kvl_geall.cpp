/*
 * Sizes, allocates, zeroes and releases the local parts of distributed vectors, multivectors and
 * plain arrays from a descriptor. An allocation checks the context and the descriptor, compares
 * the number of columns or vectors with process 0 where the form uses one, takes the local length
 * from the descriptor's state, then creates the storage and, for vectors and multivectors on
 * request, buffers for remote entries. A release checks the descriptor before the context and then
 * frees the storage. Errors are recorded through a kvl_err_scope and returned in info; the vector
 * and multivector forms return at once with info 0 when a fatal error is already pending.
 */
#include "korvel/base/tools/kvl_geall.hpp"

#include <algorithm>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/penv/kvl_bcast.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/serial/kvl_default_slot.hpp"

namespace kvl::geall {
namespace {

// Stored in info directly, without pushing an error record, when empty storage cannot be made or
// the array of vectors cannot be allocated.
constexpr int32_t alloc_failed = 5014;

// The local length; false (4001 pushed) for a descriptor in no usable state.
bool local_length(kvl_err_scope& scope, const kvl_desc_type& d, int32_t& info, int32_t& nr) {
  // With 40 local rows and 52 local columns this gives 52 on an assembled or update-state
  // descriptor and 40 in build state. A process that holds nothing gets 1, so the length is never
  // zero.
  if (kvl_is_asb_desc(d) || kvl_is_upd_desc(d)) {
    nr = std::max(1, kvl_cd_get_local_cols(d));
  } else if (kvl_is_bld_desc(d)) {
    nr = std::max(1, kvl_cd_get_local_rows(d));
  } else {
    info = scope.fail(kvl_err_internal_error_, {.a_err = "Invalid desc_a"});
    return false;
  }
  return true;
}

// The columns beyond the rows, but at least 100: 1000 rows and 1060 columns give 100, 1000 rows
// and 1250 columns give 250.
int32_t remote_length(const kvl_desc_type& d) {
  return std::max(100, kvl_cd_get_local_cols(d) - kvl_cd_get_local_rows(d));
}

// Context check and, for the collective forms, agreement on n with process 0.
bool context_ok(kvl_err_scope& scope, const kvl_ctxt_type& ctxt, int32_t& info) {
  // An np of -1 marks a context that cannot be used; me is only fetched along with it. The number
  // of columns is not looked at here but in n_agreed.
  int32_t me = -1, np = -1;
  kvl_info_mpik(ctxt, me, np);
  if (np == -1) {
    info = scope.fail(kvl_err_context_error_);
    return false;
  }
  return true;
}

// The vector forms: the context, then the descriptor (1122).
bool vector_front(kvl_err_scope& scope, const kvl_ctxt_type& ctxt, const kvl_desc_type& d, int32_t& info) {
  // The context comes first, so when both are bad the context error is the one reported.
  // release_front tests in the opposite order.
  if (!context_ok(scope, ctxt, info)) return false;
  if (!kvl_is_ok_desc(d)) {
    info = scope.fail(kvl_err_invalid_cd_state_);
    return false;
  }
  return true;
}

// The broadcast is collective, so all processes must get this far in the same call. Only a process
// whose n differs from the broadcast value fails; those that agree return true and carry on.
bool n_agreed(kvl_err_scope& scope, const kvl_ctxt_type& ctxt, int32_t n, int32_t& info) {
  int32_t root_n = n;
  kvl_mbcasts(ctxt, root_n);
  if (root_n != n) {
    info = scope.fail(kvl_err_parm_differs_among_procs_, {.i_err = {1}});
    return false;
  }
  return true;
}

// Pushes the record with the element kind of T and the number of entries asked for, and returns
// the code for the caller to put in info.
template <class T>
int32_t alloc_record(kvl_err_scope& scope, int64_t count) {
  return scope.fail(kvl_err_alloc_request_, {.a_err = type_traits<T>::kind_text, .l_err = {count}});
}

// The reset on entry: no storage, no remote buffers, settings 0.
template <class C>
void reset(C& x) {
  x.v.reset();
  x.rmtv.deallocate();
  // Serves vectors and multivectors alike; rmidx is touched only in a type that has such a member.
  if constexpr (requires { x.rmidx; }) x.rmidx.deallocate();
  x.nrmv = 0;
  x.remote_build = 0;
  x.dupl = 0;
}

// Remote buffers are allocated without a status: a failure ends the run.
template <class T>
void rmtv_without_status(Array1<T>& rmtv, int64_t len) {
  if (!rmtv.allocate(len)) vect_alloc_stop(static_cast<std::size_t>(len) * sizeof(T));
}
template <class T>
void rmtv_without_status(Array2<T>& rmtv, int64_t len, int64_t cols) {
  if (!rmtv.allocate(len, cols)) vect_alloc_stop(static_cast<std::size_t>(len * cols) * sizeof(T));
}

}  // namespace

template <class T>
void alloc_vect(vect<T>& x, const kvl_desc_type& desc_a, int32_t& info, opt dupl, opt bldmode) {
  // x is emptied before any check, so every early return below leaves it without storage instead
  // of with its old contents.
  reset(x);
  info = 0;
  if (kvl_errstatus_fatal()) return;
  const kvl_ctxt_type ctxt = kvl_cd_get_context(desc_a);
  kvl_err_scope scope("kvl_geall", ctxt);
  if (!vector_front(scope, ctxt, desc_a, info)) return;
  int32_t nr = 0;
  if (!local_length(scope, desc_a, info, nr)) return;
  x.v = base_vect<T>().make_empty();
  if (!x.v) {
    info = alloc_failed;
  } else {
    info = 0;
    x.all(nr, info);
  }
  // This test looks at the error status and not at info. When it holds, info is replaced by the
  // code of the allocation record.
  if (kvl_errstatus_fatal()) {
    info = alloc_record<T>(scope, nr);
    return;
  }
  x.zero();
  x.set_dupl(dupl.value_or(0));
  x.set_remote_build(bldmode.value_or(0));
  x.set_nrmv(0);
  if (x.is_remote_build()) {
    const int32_t len = remote_length(desc_a);
    int32_t st = 0, st2 = 0;
    // The two buffers get the same length. Their statuses are kept apart so that a failure of the
    // first is not hidden by a success of the second.
    kvl_ensure_size(len, x.rmtv, st);
    kvl_ensure_size(len, x.rmidx, st2);
    if (info == 0) info = st != 0 ? st : st2;  // the first non-zero status stands
  }
}

template <class T>
void alloc_vect_r2(Array1<vect<T>>& x, const kvl_desc_type& desc_a, int32_t& info, opt n_in, opt lb_in, opt dupl,
                   opt bldmode) {
  info = 0;
  if (kvl_errstatus_fatal()) return;
  const kvl_ctxt_type ctxt = kvl_cd_get_context(desc_a);
  kvl_err_scope scope("kvl_geall", ctxt);
  if (!vector_front(scope, ctxt, desc_a, info)) return;
  const int32_t n = n_in.value_or(1), lb = lb_in.value_or(1);
  if (!n_agreed(scope, ctxt, n, info)) return;
  int32_t nr = 0;
  if (!local_length(scope, desc_a, info, nr)) return;
  // The array must come in unallocated; one that is already allocated is refused with the same
  // code as a failed allocation. The bounds run from lb, so lb = 0 and n = 3 give x(0) to x(2),
  // and a negative n gives an empty array.
  if (x.allocated() || !x.allocate({int64_t{lb}}, {int64_t{std::max(n, 0)}})) {
    info = alloc_failed;
    return;
  }
  info = 0;
  // The upper end is computed in 64 bits so that lb + n cannot overflow. The loop ends at the
  // first vector that fails, and later ones get no storage.
  for (int64_t i = lb; i < int64_t{lb} + n && info == 0; ++i) {
    vect<T>& e = x(i);
    e.v = base_vect<T>().make_empty();
    if (!e.v) {
      info = alloc_failed;
      break;
    }
    e.all(nr, info);
    if (info == 0) e.zero();
  }
  // Runs over all vectors, also after a failure above, so the settings are the same throughout the
  // array.
  for (int64_t i = lb; i < int64_t{lb} + n; ++i) {
    vect<T>& e = x(i);
    e.set_dupl(dupl.value_or(0));
    e.set_remote_build(bldmode.value_or(0));
    if (e.is_remote_build()) rmtv_without_status(e.rmtv, remote_length(desc_a));
  }
  if (kvl_errstatus_fatal()) info = alloc_record<T>(scope, nr);
}

// Follows alloc_vect, but with n columns that must agree with process 0. The storage is zeroed
// only when its allocation succeeded, and the remote buffer gets one column for each column of x.
template <class T>
void alloc_multivect(multivect<T>& x, const kvl_desc_type& desc_a, int32_t& info, opt n_in, opt dupl,
                     opt bldmode) {
  reset(x);
  info = 0;
  if (kvl_errstatus_fatal()) return;
  const kvl_ctxt_type ctxt = kvl_cd_get_context(desc_a);
  kvl_err_scope scope("kvl_geall", ctxt);
  if (!vector_front(scope, ctxt, desc_a, info)) return;
  const int32_t n = n_in.value_or(1);
  if (!n_agreed(scope, ctxt, n, info)) return;
  int32_t nr = 0;
  if (!local_length(scope, desc_a, info, nr)) return;
  x.v = base_multivect<T>().make_empty();
  if (!x.v) {
    info = alloc_failed;
  } else {
    info = 0;
    x.all(nr, n, info);
    if (info == 0) x.zero();
  }
  if (kvl_errstatus_fatal()) {
    info = alloc_record<T>(scope, nr);
    return;
  }
  x.set_dupl(dupl.value_or(0));
  x.set_remote_build(bldmode.value_or(0));
  if (x.is_remote_build()) rmtv_without_status(x.rmtv, remote_length(desc_a), std::max(n, 0));
}

namespace {

// The common front of the plain-array forms: nr, or false after the error exit was set up.
template <bool Cols>
bool plain_front(kvl_err_scope& scope, const kvl_ctxt_type& ctxt, const kvl_desc_type& desc_a, int32_t n,
                 int32_t& info, int32_t& nr) {
  // With an error already pending the plain-array forms return a non-zero info, where the vector
  // forms leave it 0.
  if (kvl_err_scope::error_pending()) {
    info = kvl_err_internal_error_;
    scope.mark_failed();
    return false;
  }
  if (!context_ok(scope, ctxt, info)) return false;
  if (!kvl_is_ok_desc(desc_a)) {
    info = scope.fail(kvl_err_input_matrix_unassembled_);
    return false;
  }
  // Cols is tested first, so the one-dimensional form never enters the broadcast and is not
  // collective.
  if (Cols && !n_agreed(scope, ctxt, n, info)) return false;
  return local_length(scope, desc_a, info, nr);
}

}  // namespace

template <class T>
void alloc(Array2<T>& x, const kvl_desc_type& desc_a, int32_t& info, opt n_in, opt lb) {
  info = 0;
  const kvl_ctxt_type ctxt = kvl_cd_get_context(desc_a);
  kvl_err_scope scope("kvl_geall", ctxt);
  const int32_t n = n_in.value_or(1);
  int32_t nr = 0;
  if (!plain_front<true>(scope, ctxt, desc_a, n, info, nr)) return;
  kvl_realloc(nr, n, x, info, {}, {}, lb.value_or(1));
  if (info != 0) {
    // The count is formed in 64 bits: 100000 rows by 50000 columns are 5000000000 entries, more
    // than an int32_t holds.
    info = alloc_record<T>(scope, int64_t{nr} * n);
    return;
  }
  // kvl_realloc is given an array that may already hold data, so the whole of it is set to zero,
  // old entries included.
  std::fill(x.data(), x.data() + x.size(), T(0));
}

template <class T>
void allocv(Array1<T>& x, const kvl_desc_type& desc_a, int32_t& info, opt) {
  info = 0;
  const kvl_ctxt_type ctxt = kvl_cd_get_context(desc_a);
  kvl_err_scope scope("kvl_geall", ctxt);
  int32_t nr = 0;
  if (!plain_front<false>(scope, ctxt, desc_a, 1, info, nr)) return;
  kvl_realloc(nr, x, info);
  if (info != 0) {
    info = alloc_record<T>(scope, nr);
    return;
  }
  std::fill(x.data(), x.data() + x.size(), T(0));
}

namespace {

// Steps shared by the releases: descriptor before context. False when the routine is done.
bool release_front(kvl_err_scope& scope, const kvl_ctxt_type& ctxt, const kvl_desc_type& desc_a, int32_t& info) {
  if (!kvl_is_ok_desc(desc_a)) {
    info = scope.fail(kvl_err_invalid_cd_state_);
    return false;
  }
  return context_ok(scope, ctxt, info);
}

// A failed release: the record only, no error exit.
void release_failed(const kvl_err_scope& scope, int32_t& info) {
  info = kvl_err_alloc_dealloc_;
  kvl_errpush(info, scope.name());
}

template <class C>
void free_one(C& x, const kvl_desc_type& desc_a, int32_t& info, std::string_view name) {
  info = 0;
  if (kvl_errstatus_fatal()) return;
  // The context is read from desc_a only when the descriptor is usable. Otherwise the scope gets a
  // default context and release_front reports the descriptor.
  const kvl_ctxt_type ctxt = kvl_is_ok_desc(desc_a) ? kvl_cd_get_context(desc_a) : kvl_ctxt_type{};
  kvl_err_scope scope(name, ctxt);
  if (!release_front(scope, ctxt, desc_a, info)) return;
  if (!x.v) {
    info = scope.fail(kvl_err_invalid_vect_state_);
    return;
  }
  x.free(info);
  if (info != 0) release_failed(scope, info);
}

}  // namespace

template <class T>
void free_vect(vect<T>& x, const kvl_desc_type& desc_a, int32_t& info) {
  free_one(x, desc_a, info, lettered_name<T>("kvl_?freev"));
}

template <class T>
void free_multivect(multivect<T>& x, const kvl_desc_type& desc_a, int32_t& info) {
  free_one(x, desc_a, info, lettered_name<T>("kvl_?free"));
}

template <class T>
void free_vect_r2(Array1<vect<T>>& x, const kvl_desc_type& desc_a, int32_t& info) {
  info = 0;
  if (kvl_errstatus_fatal()) return;
  const kvl_ctxt_type ctxt = kvl_is_ok_desc(desc_a) ? kvl_cd_get_context(desc_a) : kvl_ctxt_type{};
  kvl_err_scope scope(lettered_name<T>("kvl_?freev"), ctxt);
  if (!release_front(scope, ctxt, desc_a, info)) return;
  if (!x.allocated()) {
    release_failed(scope, info);
    return;
  }
  // Each vector is freed before the array that holds it. The first failure ends the loop with the
  // earlier vectors freed and the array itself still allocated.
  for (int64_t i = x.lbound(); i < x.lbound() + x.size(); ++i) {
    x(i).free(info);
    if (info != 0) {
      release_failed(scope, info);
      return;
    }
  }
  x.deallocate();
}

// The template bodies are visible only here, so each form must be instantiated for the types the
// header's wrappers use. A new form needs a line in this list, or its callers will not link.
#define KVL_GEALL_INST(L, T, ...)                                                                               \
  template void alloc_vect<T>(vect<T>&, const kvl_desc_type&, int32_t&, opt, opt);                            \
  template void alloc_vect_r2<T>(Array1<vect<T>>&, const kvl_desc_type&, int32_t&, opt, opt, opt, opt);       \
  template void alloc_multivect<T>(multivect<T>&, const kvl_desc_type&, int32_t&, opt, opt, opt);             \
  template void alloc<T>(Array2<T>&, const kvl_desc_type&, int32_t&, opt, opt);                               \
  template void allocv<T>(Array1<T>&, const kvl_desc_type&, int32_t&, opt);                                   \
  template void free_vect<T>(vect<T>&, const kvl_desc_type&, int32_t&);                                       \
  template void free_vect_r2<T>(Array1<vect<T>>&, const kvl_desc_type&, int32_t&);                            \
  template void free_multivect<T>(multivect<T>&, const kvl_desc_type&, int32_t&);
KVL_FOR_EACH_REAL_TYPE(KVL_GEALL_INST)
#undef KVL_GEALL_INST

}  // namespace kvl::geall
