// The whole dot-product test program under mpiexec on 1 and 4 processes (launcher included)
// against the same job in one process: eight 10^5-entry vector files written, 128 reads
// (each test reads its x and y files in single and in double precision) and 64 dot products.
// Baselines, in alternating pairs (bench_pairs.hpp; ratio = the program's time / the job's):
//   plain  the job in plain C++, the files in the program's ES26.18 layout through
//          std::to_chars and read back with std::from_chars (aim: 1.3 at np 1, 1.5 at np 4);
//   eigen  the job with Eigen's Matrix Market vector files (saveMarketVector,
//          loadMarketVector) and its dot products (aim: at most 0.1).
// BM_mpiexec_empty runs an MPI program that does nothing against the plain job, so the
// launcher's share of the program's ratio shows beside it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_mm_plain.hpp"
#include "bench/bench_pairs.hpp"

#if __has_include(<unsupported/Eigen/SparseExtra>)
#include <Eigen/Dense>
#include <unsupported/Eigen/SparseExtra>
#define KVL_BENCH_EIGEN 1
#endif

namespace {

namespace fs = std::filesystem;
constexpr int64_t n = 100000;
const char* const kinds[4] = {"Positive vector", "Negative vector", "Random vector", "Null vector"};

// A scratch folder per side, removed at exit.
struct Scratch {
  fs::path dir;
  explicit Scratch(const std::string& name) {
    std::string templ = (fs::temp_directory_path() / ("kvl_bench_gedot_" + name + "_XXXXXX")).string();
    if (!::mkdtemp(templ.data())) std::abort();
    dir = templ;
    fs::create_directory(dir / "vectors");
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string file(char v, int k) const { return (dir / "vectors" / (v + std::to_string(k) + ".mtx")).string(); }
};

// Runs argv in dir, output discarded; false unless it ends with status 0.
bool run(const fs::path& dir, const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The program's job on np processes; several append to an existing log, so it is emptied
// (untimed) before each run.
auto program_side(const Scratch& s, int np, const char* program, bool& failed) {
  return kvl_bench::with_reset(
      [&s, np] {
        std::FILE* log = std::fopen((s.dir / "kvl_gedot_test.log").c_str(), "w");
        if (log) std::fclose(log);
        if (np == 1) fs::remove(s.dir / "kvl_gedot_test.log");
      },
      [&s, np, program, &failed] { failed |= !run(s.dir, {KVL_MPIEXEC, "-n", std::to_string(np), program}); });
}

// The program's vectors: the same generator, the same values.
void fill_vectors(std::array<std::vector<double>, 2>& xy) {
  std::mt19937_64 g;
  for (auto& v : xy) {
    v.resize(n);
    for (double& e : v) e = static_cast<double>(g() >> 11) * 0x1p-53;
  }
}

// The eight files of kind k from the positive pair, as the program derives them.
template <class Write>
void write_files(std::array<std::vector<double>, 2> xy, Write write) {
  for (int k = 1; k <= 4; ++k) {
    for (auto& v : xy) {
      for (double& e : v) e = k == 2 ? -e : k == 3 ? -e - 0.5 : k == 4 ? 0.0 : e;
    }
    write('x', k, xy[0], kinds[k - 1]);
    write('y', k, xy[1], kinds[k - 1]);
  }
}

template <class T>
T plain_dot(const std::unique_ptr<T[]>& x, const std::unique_ptr<T[]>& y) {
  T r = 0;
  for (int64_t i = 0; i < n; ++i) r += x[i] * y[i];
  return r;
}

void plain_job(const Scratch& s) {
  std::array<std::vector<double>, 2> xy;
  fill_vectors(xy);
  write_files(xy, [&s](char v, int k, const std::vector<double>& x, const char* header) {
    kvl_bench::plain_write(s.file(v, k), x.data(), n, header);
  });
  std::unique_ptr<float[]> xs, ys;
  std::unique_ptr<double[]> xd, yd;
  double sum = 0;
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) {
      for (int mode = 0; mode < 2; ++mode) {
        kvl_bench::plain_read(s.file('x', i), xs, n);
        kvl_bench::plain_read(s.file('y', j), ys, n);
        kvl_bench::plain_read(s.file('x', i), xd, n);
        kvl_bench::plain_read(s.file('y', j), yd, n);
        sum += plain_dot(xs, ys) + plain_dot(xd, yd);
      }
    }
  }
  benchmark::DoNotOptimize(sum);
}

#ifdef KVL_BENCH_EIGEN
void eigen_job(const Scratch& s) {
  std::array<std::vector<double>, 2> xy;
  fill_vectors(xy);
  write_files(xy, [&s](char v, int k, const std::vector<double>& x, const char*) {
    if (!Eigen::saveMarketVector(Eigen::Map<const Eigen::VectorXd>(x.data(), n), s.file(v, k))) std::abort();
  });
  Eigen::VectorXf xs, ys;
  Eigen::VectorXd xd, yd;
  double sum = 0;
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) {
      for (int mode = 0; mode < 2; ++mode) {
        Eigen::loadMarketVector(xs, s.file('x', i));
        Eigen::loadMarketVector(ys, s.file('y', j));
        Eigen::loadMarketVector(xd, s.file('x', i));
        Eigen::loadMarketVector(yd, s.file('y', j));
        sum += xs.dot(ys) + xd.dot(yd);
      }
    }
  }
  benchmark::DoNotOptimize(sum);
}
#endif

// Each call lasts seconds: a handful of pairs.
kvl_bench::PairPlan plan() {
  kvl_bench::PairPlan p;
  p.budget_seconds = 20.0;
  p.min_pairs = 5;
  return p;
}

std::string contents(const std::string& p) {
  std::FILE* fp = std::fopen(p.c_str(), "rb");
  std::string s;
  if (!fp) return s;
  char buf[1 << 16];
  for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, fp)) > 0;) s.append(buf, got);
  std::fclose(fp);
  return s;
}

// same_files: the baseline must have written the program's bytes.
template <class Baseline>
void against(benchmark::State& state, const char* program, Baseline baseline, const kvl_bench::PairPlan& p,
             bool same_files = false) {
  const int np = static_cast<int>(state.range(0));
  Scratch subject_dir("program"), baseline_dir("baseline");
  bool failed = false;
  kvl_bench::compare(state, program_side(subject_dir, np, program, failed), [&] { baseline(baseline_dir); }, p);
  if (failed) state.SkipWithError("the subject did not end with status 0");
  for (int k = 1; same_files && k <= 4; ++k) {
    for (char v : {'x', 'y'}) {
      if (contents(subject_dir.file(v, k)) != contents(baseline_dir.file(v, k))) {
        state.SkipWithError("the baseline's vector files differ from the program's");
        return;
      }
    }
  }
}

void BM_program_vs_plain(benchmark::State& state) { against(state, KVL_GEDOT_TEST, plain_job, plan(), true); }
BENCHMARK(BM_program_vs_plain)->Arg(1)->Arg(4)->Apply(kvl_bench::paired);

void BM_mpiexec_empty_vs_plain(benchmark::State& state) { against(state, KVL_MPI_EMPTY, plain_job, plan()); }
BENCHMARK(BM_mpiexec_empty_vs_plain)->Arg(1)->Arg(4)->Apply(kvl_bench::paired);

#ifdef KVL_BENCH_EIGEN
void BM_program_vs_eigen(benchmark::State& state) {
  kvl_bench::PairPlan p = plan();
  p.min_pairs = 3;
  against(state, KVL_GEDOT_TEST, eigen_job, p);
}
BENCHMARK(BM_program_vs_eigen)->Arg(1)->Arg(4)->Apply(kvl_bench::paired);
#endif

}  // namespace

KVL_BENCH_PAIRS_MAIN()
