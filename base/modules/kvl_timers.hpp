// Named wall-clock timers: a process-wide table of timers, each registered once for an
// index, started with kvl_tic and stopped with kvl_toc, and printed per process or
// combined over a context (the largest sum, average and maximum, the smallest minimum).
//
//   const int32_t t = kvl_get_timer_idx("assembly");
//   kvl_tic(t); ...; kvl_toc(t);
//   kvl_print_timers(ctxt);                                  // collective; process 0 prints
//   kvl_print_timers(ctxt, {.proc = -1, .global = false});   // every process its own
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/base/modules/infra/kvl_text.hpp"
#include "korvel/base/modules/kvl_const.hpp"

// Rows of a timer record (1-based). The minimum is stored negated, so that one element-wise
// maximum over processes gives the largest maximum and the smallest minimum.
inline constexpr int32_t timer_entries_ = 7;
inline constexpr int32_t timer_tic_ = 1;
inline constexpr int32_t timer_toc_ = 2;
inline constexpr int32_t timer_x_ = 3;
inline constexpr int32_t timer_sum_ = 4;
inline constexpr int32_t timer_max_ = 5;
inline constexpr int32_t timer_avg_ = 6;
inline constexpr int32_t timer_min_ = 7;

struct kvl_string_item {
  kvl::FixedText<40> data;
};

// The index of a newly registered timer (its description cut or padded to 40 characters;
// without one the slot keeps its old description), or -1 when the storage cannot be set up
// or grown.
int32_t kvl_get_timer_idx(std::optional<std::string_view> string = std::nullopt);
// Start and stop of a registered timer; other indices are ignored.
void kvl_tic(int32_t idx);
void kvl_toc(int32_t idx);
// The last interval of a registered timer; 0 for other indices.
double kvl_get_timer(int32_t idx);
// Sets up `ntimers` slots (default 50) and resets.
void kvl_init_timers(std::optional<int32_t> ntimers = std::nullopt);
// Forgets every registration and cleans every record; descriptions are kept.
void kvl_reset_timers();
// Releases the storage. Indices obtained before are inert afterwards: the next registration
// starts again from 1.
void kvl_free_timers();

struct kvl_print_timers_args {
  std::optional<int32_t> idx{};   // only this timer
  std::optional<int32_t> proc{};  // local mode: the process that prints, -1 for all
  bool global = true;             // combine over the processes of the context (collective)
  std::optional<int32_t> iout{};  // output unit, default kvl_out_unit
};
// One line per timer, "(a36,4(1x,a,f10.2))": the label "description:", then Sum, Avg, Max and
// Min. In global mode only the timers every process has registered are combined and printed,
// by process 0.
void kvl_print_timers(const kvl_ctxt_type& ctxt, const kvl_print_timers_args& args = {});

namespace kvl::timers {
// The clock the timers read, kvl_wtime unless replaced (tests); returns the previous one.
using Clock = double (*)();
Clock set_clock(Clock clock);
}  // namespace kvl::timers
