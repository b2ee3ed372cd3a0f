// The printing pair of the format benchmarks: a matrix's print to a file against the same lines
// built with std::to_chars and written in blocks (plain_coordinate_write), the two files compared
// before anything is timed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_mm_plain.hpp"
#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"

namespace kvl_bench {

// print(unit) against the plain lines of m x n with nz entries (each(line) calls line(row,
// column, value) in the printer's order), indices right-aligned in 8 columns; tag names the
// files in /tmp.
template <class Print, class Each>
void print_against_plain(benchmark::State& state, const std::string& tag, int64_t m, int64_t n, int64_t nz,
                         Print print, Each each) {
  const std::string p1 = "/tmp/kvl_bench_" + tag + "_print_a.mtx", p2 = "/tmp/kvl_bench_" + tag + "_print_b.mtx";
  const int32_t unit = kvl::io::free_unit();
  const auto subject = [&] {
    if (kvl::io::open_unit(unit, p1, kvl::io::OpenStatus::replace, kvl::io::Access::write) != 0) std::abort();
    print(unit);
    kvl::io::close_unit(unit);
  };
  const auto baseline = [&] { plain_coordinate_write(p2, m, n, nz, 8, each); };
  subject();
  baseline();
  if (file_text(p1) != file_text(p2)) std::abort();
  const auto s = compare(state, subject, baseline);
  rate_counters(state, s, 45.0 * static_cast<double>(nz));
  std::remove(p1.c_str());
  std::remove(p2.c_str());
  state.SetLabel("print of 10^6 entries vs to_chars lines");
}

}  // namespace kvl_bench
