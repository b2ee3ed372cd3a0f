// The conversion fronts against the map operations they wrap, on a block map of 10^7 owned
// indices (one process): the front's cost is its error policy alone.
//  - kvl_glob_to_loc2v (8-byte in, 4-byte out) with the letters I and W against lg2lv2;
//  - kvl_loc_to_glob1v of 1..nl, the test's road, against ll2gv1 (with the range starting
//    at 1 the values stay local indices, so the in-place rounds repeat the same work).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "bench/bench_pairs.hpp"
#include "korvel/base/modules/desc/kvl_desc_fronts.hpp"
#include "korvel/base/modules/desc/kvl_gen_block_map.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace {

kvl_ctxt_type world, self;
constexpr int64_t kOwned = 10'000'000;

const kvl_desc_type& owned_desc() {
  static kvl_desc_type d;
  if (!d.indxmap) {
    auto m = std::make_unique<kvl_gen_block_map>();
    int32_t info = 0;
    m->gen_block_map_init(self, static_cast<int32_t>(kOwned), info);
    d.indxmap = std::move(m);
  }
  return d;
}

void BM_GlobToLoc(benchmark::State& state) {
  const kvl_desc_type& d = owned_desc();
  const char iact = state.range(0) == 0 ? 'I' : 'W';
  std::vector<int64_t> in(kOwned);
  std::iota(in.begin(), in.end(), 1);
  std::vector<int32_t> out(kOwned, 0), ref(kOwned, 0);
  int32_t info = 0, rinfo = 0;
  kvl_bench::compare(
      state,
      [&] {
        kvl_glob_to_loc2v(in, out, d, info, iact);
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        d.indxmap->lg2lv2(in, ref, rinfo);
        benchmark::DoNotOptimize(ref.data());
      });
  if (info != 0 || rinfo != 0 || out != ref) state.SkipWithError("wrong conversion");
  state.SetLabel(iact == 'I' ? "iact I" : "iact W");
}
BENCHMARK(BM_GlobToLoc)->Arg(0)->Arg(1)->Apply(kvl_bench::paired);

void BM_LocToGlob(benchmark::State& state) {
  const kvl_desc_type& d = owned_desc();
  std::vector<int64_t> a(kOwned), b(kOwned);
  std::iota(a.begin(), a.end(), 1);
  std::iota(b.begin(), b.end(), 1);
  int32_t info = 0, rinfo = 0;
  kvl_bench::compare(
      state,
      [&] {
        kvl_loc_to_glob1v(a, d, info);
        benchmark::DoNotOptimize(a.data());
      },
      [&] {
        d.indxmap->ll2gv1(b, rinfo);
        benchmark::DoNotOptimize(b.data());
      });
  if (info != 0 || rinfo != 0 || a != b) state.SkipWithError("wrong conversion");
}
BENCHMARK(BM_LocToGlob)->Apply(kvl_bench::paired);

}  // namespace

int main(int argc, char** argv) {
  kvl_init_mpik(world);
  self.ctxt = MPI_COMM_SELF;
  const int rc = kvl_bench::run_main(argc, argv);
  kvl_exit_mpik(world);
  return rc;
}
