// Matrix Market coordinate files of the 10^6-row 5-point Laplacian (4 996 000 entries, about
// 225 MB of text), subject and baseline alternating in pairs (bench_pairs.hpp):
//   dmm_mat_read   against scipy.io.mmread of the same file (timed in the Python peer
//                  bench_mm_scipy.py, its start-up excluded; aim <= 0.15), and against a plain
//                  block reader converting each line with std::from_chars into fresh arrays
//                  (aim <= 1.3 on the row-sorted file; the shuffled file, whose normalisation
//                  sorts, on a line of its own);
//   dmm_mat_write  against scipy.io.mmwrite(..., symmetry="general") (aim <= 0.15) and against a
//                  plain std::to_chars writer of the same bytes (aim <= 1.3);
//   print_n        against print_i on a unit opened beforehand (aim <= 1.02).
// The files live in a temporary folder removed at exit.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "bench/bench_laplacian.hpp"
#include "bench/bench_mm_plain.hpp"
#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/util/kvl_mm_mat.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int32_t grid = 1000;

// The row-sorted and the shuffled file, written once by dmm_mat_write from a COO matrix that
// holds the triplets in that order; the folder is removed at exit.
struct Files {
  fs::path dir;
  std::string sorted, shuffled;
  Files() {
    std::string templ = (fs::temp_directory_path() / "kvl_bench_mm_mat_XXXXXX").string();
    if (!::mkdtemp(templ.data())) std::abort();
    dir = templ;
    sorted = write("sorted.mtx", false);
    shuffled = write("shuffled.mtx", true);
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string path(const char* name) const { return (dir / name).string(); }
  std::string write(const char* name, bool shuffle) const {
    const auto t = kvl_bench::laplacian(grid, shuffle);
    kvl_dspmat_type a;
    int32_t info = 0;
    const int32_t n = grid * grid;
    a.csall(n, n, info, static_cast<int32_t>(t.size()));
    for (const auto& x : t) a.csput_a(1, std::span(&x.i, 1), std::span(&x.j, 1), std::span(&x.v, 1), 1, n, 1, n, info);
    const std::string p = path(name);
    dmm_mat_write(a, "bench", info, {.filename = p});  // in the order put
    if (info != 0) std::abort();
    return p;
  }
};
Files& files() {
  static Files f;
  return f;
}

// The Python peer: started once, then asked for one timed operation at a time.
class ScipyPeer {
 public:
  ScipyPeer() {
    int to[2], from[2];
    if (::pipe(to) != 0 || ::pipe(from) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to[0], 0);
      ::dup2(from[1], 1);
      ::close(to[0]), ::close(to[1]), ::close(from[0]), ::close(from[1]);
      ::execl(KVL_PYTHON3, KVL_PYTHON3, KVL_BENCH_SCIPY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to[0]), ::close(from[1]);
    out_ = ::fdopen(to[1], "w");
    in_ = ::fdopen(from[0], "r");
    ready_ = answer().rfind("ready", 0) == 0;
  }
  ~ScipyPeer() {
    std::fputs("quit\n", out_);
    std::fclose(out_);
    std::fclose(in_);
    ::waitpid(pid_, nullptr, 0);
  }
  bool ready() const { return ready_; }
  double ask(const std::string& what, const std::string& path) {
    std::fprintf(out_, "%s %s\n", what.c_str(), path.c_str());
    std::fflush(out_);
    return std::stod(answer());
  }

 private:
  std::string answer() {
    char line[512];
    if (!std::fgets(line, sizeof line, in_)) return "no answer";
    return line;
  }
  pid_t pid_ = -1;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  bool ready_ = false;
};
ScipyPeer& peer() {
  static ScipyPeer p;
  return p;
}

void read_matrix(const std::string& p, kvl_dspmat_type& a) {
  int32_t info = 0;
  dmm_mat_read(a, info, {.filename = p});
  if (info != 0) std::abort();
}

const kvl::coo_sparse_mat<double, int32_t>& coo_of(const kvl_dspmat_type& a) {
  return dynamic_cast<const kvl::coo_sparse_mat<double, int32_t>&>(*a.a);
}

std::string contents(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

double megabytes(const std::string& p) { return static_cast<double>(fs::file_size(p)) / 1e6; }

void BM_read_vs_from_chars(benchmark::State& state) {
  const std::string& p = state.range(0) ? files().shuffled : files().sorted;
  kvl_dspmat_type a;
  kvl_bench::PlainCoo plain;
  const auto s = kvl_bench::compare(
      state, [&] { read_matrix(p, a); }, [&] { benchmark::DoNotOptimize(kvl_bench::plain_read_coo(p, plain)); });
  bool agree = a.get_nzeros() == plain.nz;
  if (state.range(0) == 0) agree = agree && coo_of(a).ja(2) == plain.ja[1] && coo_of(a).val(2) == plain.val[1];
  if (!agree) state.SkipWithError("subject and baseline disagree");
  state.counters["MB_per_s"] = megabytes(p) / s.subject_s;
  state.counters["baseline_MB_per_s"] = megabytes(p) / s.baseline_s;
  state.SetLabel(state.range(0) ? "shuffled file" : "row-sorted file");
}

void BM_read_vs_scipy(benchmark::State& state) {
  if (!peer().ready()) {
    state.SkipWithError("scipy.io cannot be imported");
    return;
  }
  const std::string& p = files().sorted;
  kvl_dspmat_type a;
  kvl_bench::PairPlan plan;
  plan.min_pairs = 5;
  const auto s = kvl_bench::compare(
      state, [&] { read_matrix(p, a); }, kvl_bench::self_timed([&] { return peer().ask("read", p); }), plan);
  state.counters["MB_per_s"] = megabytes(p) / s.subject_s;
  state.counters["baseline_MB_per_s"] = megabytes(p) / s.baseline_s;
}

void BM_write_vs_to_chars(benchmark::State& state) {
  kvl_dspmat_type a;
  read_matrix(files().sorted, a);
  const auto& c = coo_of(a);
  const std::string mine = files().path("w_lib.mtx"), theirs = files().path("w_plain.mtx");
  const auto s = kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        dmm_mat_write(a, "bench", info, {.filename = mine});
      },
      [&] {
        kvl_bench::plain_write_coo(theirs, c.get_nrows(), c.get_ncols(), c.nnz, c.ia.data(), c.ja.data(), c.val.data(),
                                   "bench");
      });
  if (contents(mine) != contents(theirs)) state.SkipWithError("subject and baseline write different bytes");
  state.counters["MB_per_s"] = megabytes(mine) / s.subject_s;
  state.counters["baseline_MB_per_s"] = megabytes(mine) / s.baseline_s;
}

void BM_write_vs_scipy(benchmark::State& state) {
  if (!peer().ready()) {
    state.SkipWithError("scipy.io cannot be imported");
    return;
  }
  kvl_dspmat_type a;
  read_matrix(files().sorted, a);
  peer().ask("load", files().sorted);
  const std::string mine = files().path("w_lib.mtx"), theirs = files().path("w_scipy.mtx");
  kvl_bench::PairPlan plan;
  plan.min_pairs = 5;
  const auto s = kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        dmm_mat_write(a, "bench", info, {.filename = mine});
      },
      kvl_bench::self_timed([&] { return peer().ask("write", theirs); }), plan);
  state.counters["MB_per_s"] = megabytes(mine) / s.subject_s;
  state.counters["baseline_MB_per_s"] = megabytes(theirs) / s.baseline_s;
}

// print_n (unit search, open, print, close) against print_i on a unit opened beforehand; each
// side's untimed reset removes its file (and the baseline's opens the unit on it again), so
// neither pays for cutting the last call's file.
void BM_print_n_vs_print_i(benchmark::State& state) {
  kvl_dspmat_type a;
  read_matrix(files().sorted, a);
  const std::string named = files().path("p_named.mtx"), on_unit = files().path("p_unit.mtx");
  constexpr int32_t unit = 50;
  kvl_bench::compare(
      state, kvl_bench::with_reset([&] { fs::remove(named); }, [&] { a.print_n(named, {}, "bench"); }),
      kvl_bench::with_reset(
          [&] {
            kvl::io::close_unit(unit);
            fs::remove(on_unit);
            if (kvl::io::open_unit(unit, on_unit, kvl::io::OpenStatus::replace, kvl::io::Access::write) != 0)
              std::abort();
          },
          [&] { a.print_i(unit, {}, "bench"); }));
  kvl::io::close_unit(unit);
  if (contents(named) != contents(on_unit)) state.SkipWithError("print_n and print_i wrote different bytes");
}

BENCHMARK(BM_read_vs_from_chars)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Apply(kvl_bench::paired);
BENCHMARK(BM_read_vs_scipy)->Unit(benchmark::kMillisecond)->Apply(kvl_bench::paired);
BENCHMARK(BM_write_vs_to_chars)->Unit(benchmark::kMillisecond)->Apply(kvl_bench::paired);
BENCHMARK(BM_write_vs_scipy)->Unit(benchmark::kMillisecond)->Apply(kvl_bench::paired);
BENCHMARK(BM_print_n_vs_print_i)->Unit(benchmark::kMillisecond)->Apply(kvl_bench::paired);

}  // namespace

KVL_BENCH_PAIRS_MAIN()
