// Exchanges whose blocks do not fit their arrays: the offending process reports the block
// and the whole job is aborted, also the partners already waiting in the exchange. One case
// per argument; "none" is the clean control run.
#include <cstdint>
#include <string_view>
#include <vector>

#include "korvel/base/modules/penv/kvl_a2av.hpp"
#include "tests/support/kvl_test_job_case.hpp"

int main(int argc, char** argv) {
  kvl_test::JobCase job(argc, argv);
  const std::string_view what = job.what;
  const kvl_ctxt_type& ctxt = job.ctxt;
  const int32_t iam = job.iam, np = job.np;

  // Every process sends two elements to every process; the last process gets it wrong.
  const bool bad = iam == np - 1;
  std::vector<int32_t> sz(np, 2), rsz(np, 2), snd_at(np), rcv_at(np);
  for (int32_t p = 0; p < np; ++p) snd_at[p] = rcv_at[p] = 2 * p;
  std::vector<double> val(2 * np, 1.0), got(2 * np, 0.0);
  std::vector<int64_t> ia(2 * np, 1), ja(2 * np, 2), iagot(2 * np), jagot(2 * np);
  int32_t info = 0;
  if (what == "plain_send_offset") {
    if (bad) snd_at[0] = 2 * np - 1;  // one element past the end
    kvl_d_simple_a2av(val, sz, snd_at, got, rsz, rcv_at, ctxt, info);
  } else if (what == "plain_recv_negative") {
    if (bad) rcv_at[0] = -1;
    kvl_d_simple_a2av(val, sz, snd_at, got, rsz, rcv_at, ctxt, info);
  } else if (what == "triad_short_index") {
    if (bad) ja.pop_back();  // the last block does not fit the column indices
    kvl_d_e_simple_triad_a2av(val, ia, ja, sz, snd_at, got, iagot, jagot, rsz, rcv_at, ctxt, info);
  } else if (what == "triad_recv_count") {
    if (bad) rsz[np - 1] = 3;
    kvl_d_e_simple_triad_a2av(val, ia, ja, sz, snd_at, got, iagot, jagot, rsz, rcv_at, ctxt, info);
  } else {
    kvl_d_simple_a2av(val, sz, snd_at, got, rsz, rcv_at, ctxt, info);
    kvl_d_e_simple_triad_a2av(val, ia, ja, sz, snd_at, got, iagot, jagot, rsz, rcv_at, ctxt, info);
  }
  return job.end(info);
}
