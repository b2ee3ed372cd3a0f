// Reading Matrix Market vector files of 10^5 and 10^6 entries with mm_dvet_read and
// mm_svet_read, in MB/s of text, against a plain loop over the same file: read it in blocks
// of the reader's size and convert each value line with std::from_chars into a fresh array.
// Subject and baseline alternate in pairs (bench_pairs.hpp); the ratio is the reader's time
// over the loop's (aim: at most 1.25, a rate of at least 0.8 of the loop's).
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench/bench_mm_plain.hpp"
#include "bench/bench_pairs.hpp"
#include "korvel/util/kvl_mmio.hpp"

namespace {

namespace fs = std::filesystem;
using kvl_bench::plain_read;

// A folder with one file per length, written once by mm_dvet1_write from values in [-1, 1)
// as the test program's vectors hold them; removed at exit.
struct Files {
  fs::path dir;
  Files() {
    std::string templ = (fs::temp_directory_path() / "kvl_bench_mm_XXXXXX").string();
    if (!::mkdtemp(templ.data())) std::abort();
    dir = templ;
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string of(int64_t n) {
    const std::string p = (dir / ("v" + std::to_string(n) + ".mtx")).string();
    if (!fs::exists(p)) {
      std::mt19937_64 gen(static_cast<uint64_t>(n));
      std::uniform_real_distribution<double> u(-1.0, 1.0);
      kvl::Array1<double> b;
      if (!b.allocate(n)) std::abort();
      for (double& x : b) x = u(gen);
      int32_t info = 0;
      mm_dvet1_write(b, "bench vector", info, {.filename = p});
      if (info != 0) std::abort();
    }
    return p;
  }
};
Files& files() {
  static Files f;
  return f;
}

template <class T>
void subject_read(const std::string& p, kvl::Array1<T>& b) {
  int32_t info = 0;
  if constexpr (std::is_same_v<T, double>) {
    mm_dvet_read(b, info, {.filename = p});
  } else {
    mm_svet_read(b, info, {.filename = p});
  }
  if (info != 0) std::abort();
}

template <class T>
void BM_read_vs_from_chars(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string p = files().of(n);
  const double mb = static_cast<double>(fs::file_size(p)) / 1e6;
  kvl::Array1<T> b;
  std::unique_ptr<T[]> plain;
  const kvl_bench::PairStats s = kvl_bench::compare(
      state, [&] { subject_read(p, b); }, [&] { benchmark::DoNotOptimize(plain_read(p, plain, n)); });
  if (b[n - 1] != plain[static_cast<std::size_t>(n - 1)]) state.SkipWithError("subject and baseline disagree");
  state.counters["MB_per_s"] = mb / s.subject_s;
  state.counters["baseline_MB_per_s"] = mb / s.baseline_s;
}

BENCHMARK_TEMPLATE(BM_read_vs_from_chars, double)->Arg(100000)->Arg(1000000)->Apply(kvl_bench::paired);
BENCHMARK_TEMPLATE(BM_read_vs_from_chars, float)->Arg(100000)->Arg(1000000)->Apply(kvl_bench::paired);

}  // namespace

KVL_BENCH_PAIRS_MAIN()
