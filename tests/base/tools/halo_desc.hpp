// A descriptor with a real halo, for three processes: they own 2, 300 and 3 consecutive
// indices, and process 0 also needs the first `need` indices of process 1 (3 .. need + 2),
// so that its halo holds `need` entries and the others' none. Assembled unless `assemble` is
// false (build state, the halo indices inserted). Collective.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "korvel/base/modules/desc/kvl_desc.hpp"
#include "korvel/base/tools/kvl_cdall.hpp"
#include "korvel/base/tools/kvl_cdasb.hpp"
#include "tests/base/modules/penv/coll/coll_env.hpp"

namespace halo_test {

inline constexpr int32_t owned[3] = {2, 300, 3};

inline kvl_desc_type halo_desc(int32_t need, bool assemble = true) {
  kvl_desc_type d;
  int32_t info = -7;
  kvl_cdall(coll_ctxt(), d, info, {.nl = owned[coll_rank()]});
  EXPECT_EQ(info, 0);
  if (coll_rank() == 0) {
    std::vector<int64_t> g(static_cast<std::size_t>(need));
    std::iota(g.begin(), g.end(), int64_t{3});
    d.g2lv1_ins(g, info);
    EXPECT_EQ(info, 0);
  }
  if (assemble) kvl_cdasb(d, info);
  EXPECT_EQ(info, 0);
  return d;
}

}  // namespace halo_test
