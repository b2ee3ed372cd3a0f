// All-to-all-v of doubles, the same block length to every process: the library's plain
// exchange (a queued copy per block, one blocking receive per block) against the same job
// written by hand (the same copy of each block into a kept buffer, non-blocking sends and
// blocking receives in the same rank order, with the same tag), and against MPI_Alltoallv on
// the same arrays; in alternating pairs on every process (bench_pairs_mpi.hpp: each round
// starts at a barrier and takes the slowest process's time; ratio = subject time / baseline
// time, below 1: the exchange is faster).
//   mpiexec -n 4 --bind-to core bench_a2av     (one process exchanges with itself)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_pairs_mpi.hpp"
#include "korvel/base/modules/penv/kvl_a2av.hpp"
#include "korvel/base/modules/penv/kvl_msg_queue.hpp"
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

// The plain exchange by hand: each block copied into a buffer of its own, kept from call to
// call (a buffer is reused once its previous send has completed), sent with MPI_Isend; then
// one blocking receive per block, both in rank order.
class ByHand {
 public:
  explicit ByHand(const Arrays& a) : copy_(np), sent_(np, MPI_REQUEST_NULL) {
    for (int32_t p = 0; p < np; ++p) copy_[p].resize(a.count[p]);
  }
  void operator()(Arrays& a, MPI_Comm comm) {
    for (int32_t p = 0; p < np; ++p) {
      const int n = a.count[p];
      if (n <= 0) continue;
      MPI_Wait(&sent_[p], MPI_STATUS_IGNORE);
      std::memcpy(copy_[p].data(), a.snd.data() + a.offset[p], sizeof(double) * n);
      MPI_Isend(copy_[p].data(), n, kvl_mpi_r_dpk_, p, kvl_double_tag, comm, &sent_[p]);
    }
    for (int32_t p = 0; p < np; ++p) {
      const int n = a.count[p];
      if (n > 0) MPI_Recv(a.rcv.data() + a.offset[p], n, kvl_mpi_r_dpk_, p, kvl_double_tag, comm, MPI_STATUS_IGNORE);
    }
  }
  ~ByHand() { MPI_Waitall(np, sent_.data(), MPI_STATUSES_IGNORE); }

 private:
  std::vector<std::vector<double>> copy_;
  std::vector<MPI_Request> sent_;
};

// kvl_d_simple_a2av against baseline(a, comm) on blocks of state.range(0) doubles.
template <class Baseline>
void vs(benchmark::State& state, Arrays& a, Baseline baseline, const char* label) {
  const MPI_Comm comm = kvl_m_get_mpi_comm(ctxt);
  kvl_bench::compare(
      state,
      [&] {
        int32_t info = 0;
        kvl_d_simple_a2av(a.snd, a.count, a.offset, a.rcv, a.count, a.offset, ctxt, info);
        benchmark::DoNotOptimize(a.rcv.data());
      },
      [&] {
        baseline(a, comm);
        benchmark::DoNotOptimize(a.rcv.data());
      },
      {}, kvl_bench::MpiSync{comm});
  state.SetLabel(label);
}

void BM_simple_a2av_vs_by_hand(benchmark::State& state) {
  Arrays a(state.range(0));
  ByHand by_hand(a);
  vs(state, a, [&](Arrays& b, MPI_Comm comm) { by_hand(b, comm); },
     "kvl_d_simple_a2av vs the same copies and messages by hand");
}
BENCHMARK(BM_simple_a2av_vs_by_hand)->Arg(1)->Arg(256)->Arg(16384)->Arg(65536)->Apply(kvl_bench::paired);

void BM_simple_a2av_vs_alltoallv(benchmark::State& state) {
  Arrays a(state.range(0));
  vs(
      state, a,
      [](Arrays& b, MPI_Comm comm) {
        MPI_Alltoallv(b.snd.data(), b.count.data(), b.offset.data(), kvl_mpi_r_dpk_, b.rcv.data(), b.count.data(),
                      b.offset.data(), kvl_mpi_r_dpk_, comm);
      },
      "kvl_d_simple_a2av vs MPI_Alltoallv");
}
BENCHMARK(BM_simple_a2av_vs_alltoallv)->Arg(1)->Arg(256)->Arg(16384)->Arg(65536)->Apply(kvl_bench::paired);

}  // namespace

int main(int argc, char** argv) {
  kvl_init_mpik(ctxt);
  int32_t me = -1;
  kvl_info_mpik(ctxt, me, np);
  kvl_bench::run_on_all(me, argc, argv);
  kvl_exit_mpik(ctxt);
  return 0;
}
