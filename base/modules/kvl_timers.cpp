// The timer table and its operations.
#include "base/modules/kvl_timers.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

#include "base/modules/infra/kvl_array.hpp"
#include "base/modules/infra/kvl_format.hpp"
#include "base/modules/infra/kvl_io.hpp"
#include "base/modules/kvl_error.hpp"
#include "base/modules/penv/kvl_penv_mod.hpp"
#include "base/modules/penv/kvl_reduce.hpp"

namespace {

constexpr int32_t ntchunk = 50;
constexpr double clean_min = -std::numeric_limits<double>::max();

// Column i (1-based) of `timers` is the record of timer i.
kvl::Array2<double> timers;
kvl::Array1<int32_t> nsamples;
kvl::Array1<kvl_string_item> timers_descr;
int32_t active_timers = 0;
// Filled by the reset; nothing reads them.
std::array<kvl_string_item, timer_entries_> entries_descr;
std::array<bool, timer_entries_> wanted{};

kvl::timers::Clock clock_fn = &kvl_wtime;

int64_t capacity() {
  if (!timers.allocated() || !nsamples.allocated() || !timers_descr.allocated()) return 0;
  return std::min({timers.extent(2), nsamples.size(), timers_descr.size()});
}

bool registered(int32_t idx) { return idx >= 1 && idx <= active_timers; }

void clean_slot(int64_t i) {
  nsamples(i) = 0;
  for (int32_t r = 1; r < timer_min_; ++r) timers(r, i) = 0.0;
  timers(timer_min_, i) = clean_min;
}

// Resizes `a` to `ext` from lower bounds 1, keeping the leading contents. On failure the
// array is unchanged and a 4025 record names `name` with the requested count and `type_text`.
template <class T, int R>
void realloc_keep(kvl::Array<T, R>& a, const typename kvl::Array<T, R>::Shape& ext, std::string_view name,
                  std::string_view type_text, int32_t& info) {
  kvl_err_scope es(name);
  info = 0;
  typename kvl::Array<T, R>::Shape one;
  one.fill(1);
  if (a.allocated() && a.extents() == ext && a.lbounds() == one) return;
  kvl::Array<T, R> fresh;
  int64_t n = 1;
  for (int64_t e : ext) n *= e;
  if (!fresh.allocate(one, ext)) {
    info = es.fail(kvl_err_alloc_request_, {.a_err = type_text, .e_err = {n}});
    return;
  }
  if (a.allocated()) {
    if constexpr (R == 1) {
      std::copy_n(a.data(), std::min(a.extent(1), ext[0]), fresh.data());
    } else {
      const int64_t rows = std::min(a.extent(1), ext[0]), cols = std::min(a.extent(2), ext[1]);
      for (int64_t j = 0; j < cols; ++j)
        std::copy_n(a.data() + j * a.extent(1), rows, fresh.data() + j * ext[0]);
    }
  }
  a = std::move(fresh);
}

// The three per-slot arrays to `tsz` slots, in order, stopping at the first failure.
void reallocate_timers(int64_t tsz, int32_t& info) {
  realloc_keep(timers, {timer_entries_, tsz}, "kvl_r_m_d_rk2", "real(kvl_dpk_)", info);
  if (info != 0) return;
  realloc_keep(nsamples, {tsz}, "kvl_r_m_m_rk1", "integer(kvl_mpk_)", info);
  if (info != 0) return;
  realloc_keep(timers_descr, {tsz}, "kvl_string_item_real", "type(kvl_string_item)", info);
}

// One line: the label "description:" in 36 columns, then Sum, Avg, Max and Min (the stored
// negated minimum turned back) as 1x,a,f10.2 each.
std::string timer_line(std::string_view descr, const double* rec) {
  std::string label(kvl::trim_right(descr));
  label += ':';
  if (label.size() < 36) label.resize(36, ' ');
  std::string line;
  line.reserve(100);
  kvl::fmt::append_A(line, label, 36);
  const std::pair<std::string_view, double> fields[] = {{"Sum: ", rec[timer_sum_ - 1]},
                                                        {"Avg: ", rec[timer_avg_ - 1]},
                                                        {"Max: ", rec[timer_max_ - 1]},
                                                        {"Min: ", -rec[timer_min_ - 1]}};
  for (const auto& [tag, value] : fields) {
    line += ' ';
    kvl::fmt::append_A(line, tag, 5);
    kvl::fmt::append_F(line, value, 10, 2);
  }
  return line;
}

void print_timer(int32_t iout, const kvl_string_item& descr, const double* rec) {
  kvl::io::write_line(iout, timer_line(descr.data.full(), rec));
}

// Timers [first, last] of the selection, within 1..limit.
std::pair<int32_t, int32_t> selection(const std::optional<int32_t>& idx, int32_t limit) {
  if (idx) return {std::max(*idx, 1), std::min(*idx, limit)};
  return {1, std::min(active_timers, limit)};
}

void print_global(const kvl_ctxt_type& ctxt, int32_t me, const kvl_print_timers_args& args, int32_t iout) {
  // Only the columns that every process holds take part: capacities and registrations may
  // differ between processes.
  int32_t common = capacity() > 0 ? active_timers : 0;
  kvl_mmins(ctxt, common);
  if (common <= 0) return;
  kvl::Array2<double> combined;
  if (!combined.allocate(timer_entries_, common)) {
    kvl::fmt::FreeLine line;
    line << "Error while trying to allocate temporary " << 1;
    kvl::io::write_line(kvl::io::stderr_unit, line.str());
    kvl_abort_mpik(ctxt);
  }
  std::copy_n(timers.data(), static_cast<int64_t>(timer_entries_) * common, combined.data());
  kvl_dmaxm(ctxt, combined);
  if (me != 0) return;
  const auto [first, last] = selection(args.idx, common);
  for (int32_t i = first; i <= last; ++i) print_timer(iout, timers_descr(i), &combined(1, i));
}

bool set_up(int64_t n) {
  int32_t info = 0;
  reallocate_timers(n, info);
  if (info != 0) return false;
  kvl_reset_timers();
  return true;
}

}  // namespace

int32_t kvl_get_timer_idx(std::optional<std::string_view> string) {
  if (!timers.allocated() && !set_up(ntchunk)) return -1;
  if (active_timers >= capacity()) {
    const int64_t old = capacity();
    int32_t info = 0;
    reallocate_timers(static_cast<int64_t>(active_timers) + ntchunk, info);
    if (info != 0) return -1;
    for (int64_t i = old + 1; i <= capacity(); ++i) clean_slot(i);
  }
  const int32_t idx = active_timers + 1;
  active_timers = idx;
  if (string) timers_descr(idx).data = *string;
  return idx;
}

void kvl_tic(int32_t idx) {
  if (registered(idx)) timers(timer_tic_, idx) = clock_fn();
}

void kvl_toc(int32_t idx) {
  if (!registered(idx)) return;
  timers(timer_toc_, idx) = clock_fn();
  const double x = timers(timer_toc_, idx) - timers(timer_tic_, idx);
  timers(timer_x_, idx) = x;
  nsamples(idx) += 1;
  timers(timer_sum_, idx) += x;
  timers(timer_avg_, idx) = timers(timer_sum_, idx) / nsamples(idx);
  timers(timer_max_, idx) = std::max(timers(timer_max_, idx), x);
  timers(timer_min_, idx) = std::max(timers(timer_min_, idx), -x);
}

double kvl_get_timer(int32_t idx) { return registered(idx) ? timers(timer_x_, idx) : 0.0; }

void kvl_init_timers(std::optional<int32_t> ntimers) { set_up(ntimers.value_or(ntchunk)); }

void kvl_reset_timers() {
  active_timers = 0;
  for (int64_t i = 1; i <= capacity(); ++i) clean_slot(i);
  constexpr std::string_view texts[timer_entries_] = {"tic",      "toc",          "Time",    "Total time",
                                                      "Max time", "Average time", "Min time"};
  for (int32_t r = 0; r < timer_entries_; ++r) {
    entries_descr[r].data = texts[r];
    wanted[r] = r >= 2;
  }
}

void kvl_free_timers() {
  nsamples.deallocate();
  timers.deallocate();
  timers_descr.deallocate();
  // Old indices must not reach the released storage.
  active_timers = 0;
}

void kvl_print_timers(const kvl_ctxt_type& ctxt, const kvl_print_timers_args& args) {
  int32_t me = -1, np = -1;
  kvl_info_mpik(ctxt, me, np);
  const int32_t iout = args.iout.value_or(kvl_out_unit);
  if (args.global) {
    print_global(ctxt, me, args, iout);
    return;
  }
  if (args.proc && *args.proc != -1 && *args.proc != me) return;
  const auto [first, last] = selection(args.idx, active_timers);
  for (int32_t i = first; i <= last; ++i) print_timer(iout, timers_descr(i), &timers(1, i));
}

kvl::timers::Clock kvl::timers::set_clock(Clock clock) { return std::exchange(clock_fn, clock ? clock : &kvl_wtime); }
