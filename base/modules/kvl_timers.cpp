// The timer table and its operations.
#include "korvel/base/modules/kvl_timers.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"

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

// The description list to `len` items from 1, keeping the leading ones. On failure (a
// negative `len` or no memory) the list is unchanged and a 4025 record is pushed under the
// routine's name as the stack keeps it, "kvl_string_item_real".
void kvl_string_item_realloc(int32_t len, kvl::Array1<kvl_string_item>& rrax, int32_t& info) {
  kvl_err_scope es("kvl_string_item_realloc");
  info = 0;
  const auto fail = [&] {
    info = es.fail(kvl_err_alloc_request_, {.a_err = "type(kvl_string_item)", .m_err = {len}});
  };
  if (len < 0) return fail();
  if (rrax.allocated() && rrax.extent(1) == len && rrax.lbound_read(1) == 1) return;
  kvl::Array1<kvl_string_item> fresh;
  if (kvl::alloc_fault::take_failure() || !fresh.allocate(len)) return fail();
  if (rrax.allocated()) std::copy_n(rrax.data(), std::min<int64_t>(rrax.size(), len), fresh.data());
  rrax = std::move(fresh);
}

// The three per-slot arrays to `tsz` slots, in order, stopping at the first failure; the
// failing one has pushed its 4025 record ("kvl_r_m_d_rk2", "kvl_r_m_m_rk1" or the
// description list's).
void reallocate_timers(int32_t tsz, int32_t& info) {
  kvl_realloc(timer_entries_, tsz, timers, info);
  if (info != 0) return;
  kvl_realloc(tsz, nsamples, info);
  if (info != 0) return;
  kvl_string_item_realloc(tsz, timers_descr, info);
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

bool set_up(int32_t n) {
  int32_t info = 0;
  reallocate_timers(n, info);
  if (info != 0) {
    // The arrays reallocated before the failure may have shrunk below the registrations.
    active_timers = static_cast<int32_t>(std::min<int64_t>(active_timers, capacity()));
    return false;
  }
  kvl_reset_timers();
  return true;
}

}  // namespace

int32_t kvl_get_timer_idx(std::optional<std::string_view> string) {
  if (!timers.allocated() && !set_up(ntchunk)) return -1;
  if (active_timers >= capacity()) {
    const int64_t old = capacity();
    int32_t info = 0;
    reallocate_timers(active_timers + ntchunk, info);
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
