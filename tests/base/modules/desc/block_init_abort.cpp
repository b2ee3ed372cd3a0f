// A block map whose list of range starts cannot be had on one process: the others would
// wait in the sum that needs it, so the job ends with a message.
#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_gen_block_map.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

int main() {
  kvl_ctxt_type ctxt;
  kvl_init_mpik(ctxt);
  int32_t iam = -1, np = -1;
  kvl_info_mpik(ctxt, iam, np);
  if (iam == np - 1) kvl::alloc_fault::arm(0);
  kvl_gen_block_map m;
  int32_t info = 0;
  m.gen_block_map_init(ctxt, 3, info);
  kvl_exit_mpik(ctxt);
  return 0;
}
