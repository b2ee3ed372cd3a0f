// All-to-all-v of doubles, the same block length to every process: the library's plain
// exchange (a queued copy per block, one blocking receive per block) against MPI_Alltoallv
// on the same arrays, alternated in pairs (bench/bench_mpi_pairs.hpp). "ratio" is the
// exchange's time over MPI's, median of the pairs, with its quartiles.
//   mpiexec -n 4 --bind-to core bench_a2av     (one process exchanges with itself)
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "bench/bench_mpi_pairs.hpp"
#include "korvel/base/modules/penv/kvl_a2av.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace {

kvl_ctxt_type ctxt;
int32_t np = 1;

// Block p of both arrays is elements len*p .. len*p+len-1.
struct Arrays {
  std::vector<int32_t> count, offset;
  std::vector<double> snd, rcv;
  explicit Arrays(int64_t len)
      : count(np, static_cast<int32_t>(len)), offset(np), snd(len * np, 1.0), rcv(len * np, 0.0) {
    for (int32_t p = 0; p < np; ++p) offset[p] = static_cast<int32_t>(len * p);
  }
};

// The arrays of each length are made once, so that both sides run on warm memory.
Arrays& arrays(int64_t len) {
  static std::map<int64_t, Arrays> by_len;
  return by_len.try_emplace(len, len).first->second;
}

void run(kvl_bench::Side side, int64_t len, int64_t rounds) {
  Arrays& a = arrays(len);
  const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
  for (int64_t k = 0; k < rounds; ++k) {
    if (side == kvl_bench::Side::baseline) {
      MPI_Alltoallv(a.snd.data(), a.count.data(), a.offset.data(), kvl_mpi_r_dpk_, a.rcv.data(), a.count.data(),
                    a.offset.data(), kvl_mpi_r_dpk_, comm);
    } else {
      int32_t info = 0;
      kvl_d_simple_a2av(a.snd, a.count, a.offset, a.rcv, a.count, a.offset, ctxt, info);
    }
    benchmark::DoNotOptimize(a.rcv.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  kvl_init_mpik(ctxt);
  int32_t iam = -1;
  kvl_info_mpik(ctxt, iam, np);
  kvl_bench::MpiPairs pairs(kvl_m_get_mpi_comm(ctxt), run);
  if (iam == 0) {
    for (int64_t len : {1, 256, 16384, 65536}) pairs.benchmark("kvl_d_simple_a2av_vs_mpi_alltoallv", len);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pairs.stop();
  } else {
    pairs.follow();
  }
  kvl_exit_mpik(ctxt);
  return 0;
}
