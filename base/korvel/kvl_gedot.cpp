#include "korvel/base/korvel/kvl_gedot.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_check_mod.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/penv/kvl_coll_impl.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"
#include "korvel/base/modules/serial/kvl_blas1_impl.hpp"

namespace kvl::gedot {
namespace {

constexpr int32_t err_ix_differs_iy = 3050;

// A storage size as the checks take it (4 bytes).
int32_t lld(int64_t n) { return static_cast<int32_t>(std::clamp<int64_t>(n, 0, std::numeric_limits<int32_t>::max())); }

// The low 32 bits, as records keep them.
int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The share of an overlap element's product that the other holders keep: (ndm-1)/ndm divided
// in single precision, widened for the double members.
template <class T>
T overcount(int32_t ndm) {
  return static_cast<T>(static_cast<float>(ndm - 1) / static_cast<float>(ndm));
}

// The frame of every member: the error scope (on the descriptor's context, or on none when an
// error was pending on entry), the operand checks, the overlap list and the sum. A failing
// process with global true still joins the sum, with `count` NaN contributions, before its
// error exit (the destructor), so the other processes never wait for it.
template <class T>
class Frame {
 public:
  Frame(std::string_view name, const kvl_desc_type& d, int32_t& info, opt_flag global, int64_t count)
      : desc_(d), info_(info), global_(global.value_or(true)), count_(std::max<int64_t>(count, 0)),
        pending_(kvl_err_scope::error_pending()), ctxt_(kvl_cd_get_context(d)),
        scope_(name, pending_ ? none_ : ctxt_) {
    info_ = 0;
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  ~Frame() {
    if (scope_.failed() && global_) join_with_nan();
  }

  // 4001 (no record) for an error pending on entry, 2010 outside the context.
  bool start() {
    if (pending_) {
      info_ = kvl_err_internal_error_;
      scope_.mark_failed();
      return false;
    }
    int32_t me = -1, np = -1;
    kvl_info_mpik(ctxt_, me, np);
    return np != -1 || fail(kvl_err_context_error_);
  }
  // Pushes a record under the member's name; false.
  bool fail(int32_t code, const kvl_err_args& args = {}) {
    info_ = scope_.fail(code, args);
    return false;
  }
  // One operand: m the global rows, one column (jx), lldx its entries.
  bool check(int64_t lldx, int64_t jx, int32_t& ii, int32_t& jj) {
    int32_t st = 0;
    kvl_chkvect(kvl_cd_get_global_rows(desc_), 1, lld(lldx), 1, jx, desc_, st, &ii, &jj);
    if (st == 0) return true;
    info_ = scope_.fail_from("kvl_chkvect");
    return false;
  }
  bool first_rows(int32_t iix, int32_t iiy) {
    return (iix == 1 && iiy == 1) || fail(kvl_err_ix_n1_iy_n1_unsupported_);
  }
  // Column j (1-based) of an operand with `cols` columns; argument number arg.
  bool column(int32_t arg, int64_t cols, int32_t j) {
    return (j >= 1 && j <= cols) || fail(kvl_err_input_asize_small_i_, {.i_err = {arg, low32(cols), j}});
  }
  int32_t owned_rows() const { return kvl_cd_get_local_rows(desc_); }

  bool has_overlap() const { return ov().allocated() && ov().extent(1) > 0; }
  // Every overlap row names an entry of both operands (1..entries) and ndm >= 1; else 4001.
  bool overlap_valid(int64_t entries) {
    const Array2<int32_t>& o = ov();
    bool ok = o.extent(2) >= 2;
    for (int64_t i = 0; ok && i < o.extent(1); ++i) {
      const int32_t idx = idx_of(i), ndm = ndm_of(i);
      ok = idx >= 1 && idx <= entries && ndm >= 1;
    }
    return ok || fail(kvl_err_internal_error_, {.a_err = "ovrlap_elem"});
  }
  // res less the over-counted share of each overlap element, rows in order; x and y 0-based.
  T corrected(T res, const T* x, const T* y) const {
    for (int64_t i = 0; i < ov().extent(1); ++i) {
      const int64_t k = idx_of(i) - 1;
      res = res - (x[k] * y[k]) * overcount<T>(ndm_of(i));
    }
    return res;
  }

  T sum(T res) {
    if (global_) kvl::penv::reduce(ctxt_, kvl::penv::one(res), kvl::penv::red_sum, {});
    return res;
  }
  void sum(std::span<T> res) {
    if (global_)
      kvl::penv::reduce(ctxt_, kvl::penv::Section<T>{res.data(), static_cast<int64_t>(res.size())},
                        kvl::penv::red_sum, {});
  }

 private:
  const Array2<int32_t>& ov() const { return desc_.ovrlap_elem; }
  int32_t idx_of(int64_t i) const { return ov()(ov().lbound(1) + i, ov().lbound(2)); }
  int32_t ndm_of(int64_t i) const { return ov()(ov().lbound(1) + i, ov().lbound(2) + 1); }

  // The failing process's share of the sum the others are in; outside the context there is none.
  void join_with_nan() {
    int32_t me = -1, np = -1;
    kvl_info_mpik(ctxt_, me, np);
    if (np == -1) return;
    constexpr T nan = std::numeric_limits<T>::quiet_NaN();
    if (count_ == 1) {
      T one = nan;
      sum(one);
      return;
    }
    Array1<T> work;
    if (!work.allocate(count_)) kvl::penv::out_of_memory(ctxt_);
    std::fill(work.data(), work.data() + count_, nan);
    sum(std::span<T>(work.data(), static_cast<std::size_t>(count_)));
  }

  const kvl_desc_type& desc_;
  int32_t& info_;
  const bool global_;
  const int64_t count_;
  const bool pending_;
  const kvl_ctxt_type none_{};
  const kvl_ctxt_type ctxt_;
  kvl_err_scope scope_;
};

// Steps from the checks on of the array members: column jx of x with column jy of y.
template <class T>
std::optional<T> column_dot(Frame<T>& f, MatView<const T> x, MatView<const T> y, int64_t jx, int64_t jy) {
  int32_t iix = 0, jjx = 0, iiy = 0, jjy = 0;
  if (!f.check(x.rows, jx, iix, jjx) || !f.check(y.rows, jy, iiy, jjy)) return {};
  if (!f.first_rows(iix, iiy)) return {};
  if (!f.column(1, x.cols, jjx) || !f.column(2, y.cols, jjy)) return {};
  T res = 0;
  const int32_t nr = f.owned_rows();
  if (nr > 0) {
    const T* xc = x.col(jjx - 1);
    const T* yc = y.col(jjy - 1);
    res = blas1::blas_dot<T>(nr, xc, 1, yc, 1);
    if (f.has_overlap()) {
      if (!f.overlap_valid(std::min(x.rows, y.rows))) return {};
      res = f.corrected(res, xc, yc);
    }
  }
  return f.sum(res);
}

template <class T>
MatView<const T> as_column(std::span<const T> v) {
  return {v.data(), static_cast<int64_t>(v.size()), 1};
}

}  // namespace

template <class T>
T dot_vect(vect<T>& x, vect<T>& y, const kvl_desc_type& desc_a, int32_t& info, opt_flag global) {
  Frame<T> f(lettered_name<T>("kvl_?dot_vect"), desc_a, info, global, 1);
  if (!f.start()) return 0;
  if (!x.v || !y.v) {
    f.fail(kvl_err_invalid_vect_state_);
    return 0;
  }
  int32_t iix = 0, jjx = 0, iiy = 0, jjy = 0;
  if (!f.check(x.get_nrows(), 1, iix, jjx) || !f.check(y.get_nrows(), 1, iiy, jjy)) return 0;
  if (!f.first_rows(iix, iiy)) return 0;
  T res = 0;
  const int32_t nr = f.owned_rows();
  if (nr > 0) {
    res = x.dot_v(nr, y);
    if (f.has_overlap()) {
      if (x.is_dev()) x.sync();
      if (y.is_dev()) y.sync();
      const Array1<T>& xv = x.v->v;
      const Array1<T>& yv = y.v->v;
      if (!f.overlap_valid(std::min(xv.size(), yv.size()))) return 0;
      res = f.corrected(res, xv.data(), yv.data());
    }
  }
  return f.sum(res);
}

template <class T>
T dot(MatView<const T> x, MatView<const T> y, const kvl_desc_type& desc_a, int32_t& info, opt_col jx, opt_col jy,
      opt_flag global) {
  Frame<T> f(lettered_name<T>("kvl_?dot"), desc_a, info, global, 1);
  if (!f.start()) return 0;
  const int64_t ijx = jx.value_or(1), ijy = jy.value_or(1);
  if (ijx != ijy) {
    f.fail(err_ix_differs_iy);
    return 0;
  }
  return column_dot(f, x, y, ijx, ijy).value_or(T(0));
}

template <class T>
T dotv(std::span<const T> x, std::span<const T> y, const kvl_desc_type& desc_a, int32_t& info, opt_flag global) {
  Frame<T> f(lettered_name<T>("kvl_?dot"), desc_a, info, global, 1);
  if (!f.start()) return 0;
  return column_dot(f, as_column(x), as_column(y), 1, 1).value_or(T(0));
}

template <class T>
void dotvs(T& res, std::span<const T> x, std::span<const T> y, const kvl_desc_type& desc_a, int32_t& info,
           opt_flag global) {
  Frame<T> f(lettered_name<T>("kvl_?dot"), desc_a, info, global, 1);
  if (!f.start()) return;
  if (const std::optional<T> r = column_dot(f, as_column(x), as_column(y), 1, 1)) res = *r;
}

template <class T>
void mdots(std::span<T> res, MatView<const T> x, MatView<const T> y, const kvl_desc_type& desc_a, int32_t& info,
           opt_flag global) {
  const int64_t k = std::max<int64_t>(0, std::min(x.cols, y.cols));
  Frame<T> f(lettered_name<T>("kvl_?mdots"), desc_a, info, global, k);
  if (!f.start()) return;
  int32_t iix = 0, jjx = 0, iiy = 0, jjy = 0;
  if (!f.check(x.rows, 1, iix, jjx) || !f.check(y.rows, 1, iiy, jjy)) return;
  if (static_cast<int64_t>(res.size()) < k) {
    f.fail(kvl_err_input_asize_small_i_, {.i_err = {1, low32(static_cast<int64_t>(res.size())), low32(k)}});
    return;
  }
  const int32_t nr = f.owned_rows();
  if (nr <= 0) {
    std::fill(res.begin(), res.end(), T(0));
  } else {
    const bool overlap = f.has_overlap();
    if (overlap && !f.overlap_valid(std::min(x.rows, y.rows))) return;
    for (int64_t j = 0; j < k; ++j) {
      res[j] = blas1::blas_dot<T>(nr, x.col(j), 1, y.col(j), 1);
      if (overlap) res[j] = f.corrected(res[j], x.col(j), y.col(j));
    }
  }
  f.sum(res.first(static_cast<std::size_t>(k)));
}

#define KVL_GEDOT_INSTANTIATE(L, T)                                                                           \
  template T dot_vect(vect<T>&, vect<T>&, const kvl_desc_type&, int32_t&, opt_flag);                         \
  template T dot(MatView<const T>, MatView<const T>, const kvl_desc_type&, int32_t&, opt_col, opt_col,        \
                 opt_flag);                                                                                   \
  template T dotv(std::span<const T>, std::span<const T>, const kvl_desc_type&, int32_t&, opt_flag);          \
  template void dotvs(T&, std::span<const T>, std::span<const T>, const kvl_desc_type&, int32_t&, opt_flag);  \
  template void mdots(std::span<T>, MatView<const T>, MatView<const T>, const kvl_desc_type&, int32_t&,       \
                      opt_flag);
KVL_FOR_EACH_REAL_TYPE(KVL_GEDOT_INSTANTIATE)
#undef KVL_GEDOT_INSTANTIATE

}  // namespace kvl::gedot
