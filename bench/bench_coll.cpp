// Reductions against raw MPI in the same run: the latency of kvl_dsums against an in-place
// MPI_Allreduce of one double, and kvl_dsumv of 10^6 doubles against the same call on the
// same array. Pairs run with fixed iteration counts, so that every process makes the same
// number of collective calls; runs as a plain program (one process) or under mpiexec.
#include <benchmark/benchmark.h>
#include <mpi.h>

#include <cstdint>
#include <vector>

#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"

namespace {

// Reports nothing: the processes other than 0 only take part in the calls.
class QuietReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>&) override {}
};

kvl_ctxt_type ctxt;
constexpr int64_t kLatencyIters = 200000;
constexpr int64_t kVectorIters = 300;
constexpr int64_t kVectorLen = 1000000;

void BM_raw_allreduce_scalar(benchmark::State& state) {
  const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
  double x = 1.0;
  for (auto _ : state) {
    x = 1.0;
    MPI_Allreduce(MPI_IN_PLACE, &x, 1, MPI_DOUBLE, MPI_SUM, comm);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_raw_allreduce_scalar)->Iterations(kLatencyIters);

void BM_kvl_dsums(benchmark::State& state) {
  double x = 1.0;
  for (auto _ : state) {
    x = 1.0;
    kvl_dsums(ctxt, x);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_kvl_dsums)->Iterations(kLatencyIters);

kvl::Array1<double>& vector_data() {
  static kvl::Array1<double> v = [] {
    kvl::Array1<double> a;
    a.allocate(kVectorLen);
    for (auto& x : a) x = 0.5;
    return a;
  }();
  return v;
}

void BM_raw_allreduce_vector(benchmark::State& state) {
  const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
  kvl::Array1<double>& v = vector_data();
  for (auto _ : state) {
    MPI_Allreduce(MPI_IN_PLACE, v.data(), static_cast<int>(v.size()), MPI_DOUBLE, MPI_SUM, comm);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kVectorLen * static_cast<int64_t>(sizeof(double)));
}
BENCHMARK(BM_raw_allreduce_vector)->Iterations(kVectorIters)->Unit(benchmark::kMicrosecond);

void BM_kvl_dsumv(benchmark::State& state) {
  kvl::Array1<double>& v = vector_data();
  for (auto _ : state) {
    kvl_dsumv(ctxt, v);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kVectorLen * static_cast<int64_t>(sizeof(double)));
}
BENCHMARK(BM_kvl_dsumv)->Iterations(kVectorIters)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  kvl_init_mpik(ctxt);
  int32_t me = -1, np = -1;
  kvl_info_mpik(ctxt, me, np);
  benchmark::Initialize(&argc, argv);
  if (me == 0) {
    benchmark::RunSpecifiedBenchmarks();
  } else {
    // The other processes take part in the same calls without reporting.
    QuietReporter quiet;
    benchmark::RunSpecifiedBenchmarks(&quiet);
  }
  benchmark::Shutdown();
  kvl_exit_mpik(ctxt);
  return 0;
}
