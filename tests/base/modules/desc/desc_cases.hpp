// Shared pieces of the descriptor tests: arrays from lists, descriptors over a replicated
// space and over a block distribution of the test context.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "korvel/base/modules/desc/kvl_desc.hpp"
#include "korvel/base/modules/desc/kvl_gen_block_map.hpp"
#include "korvel/base/modules/desc/kvl_repl_map.hpp"
#include "tests/base/modules/penv/coll/coll_env.hpp"

namespace desc_test {

template <class T>
kvl::Array1<T> arr(std::initializer_list<T> v) {
  kvl::Array1<T> a;
  a.allocate(static_cast<int64_t>(v.size()));
  std::copy(v.begin(), v.end(), a.begin());
  return a;
}

template <class T, int R>
std::vector<T> values(const kvl::Array<T, R>& a) {
  return {a.begin(), a.end()};
}

// A descriptor holding a new map of class M, given to init(map, info).
template <class M, class Init>
kvl_desc_type desc_of(Init&& init) {
  kvl_desc_type d;
  auto m = std::make_unique<M>();
  int32_t info = -7;
  init(*m, info);
  EXPECT_EQ(info, 0);
  d.indxmap = std::move(m);
  return d;
}

// A replicated space of n indices, in build state (local).
inline kvl_desc_type repl_desc(int64_t n) {
  return desc_of<kvl_repl_map>([&](kvl_repl_map& m, int32_t& info) { m.repl_map_init(coll_ctxt(), n, info); });
}

// Collective: every process owns nl consecutive indices, in rank order.
inline kvl_desc_type block_desc(int32_t nl) {
  return desc_of<kvl_gen_block_map>(
      [&](kvl_gen_block_map& m, int32_t& info) { m.gen_block_map_init(coll_ctxt(), nl, info); });
}

// The entries of a list up to its ending -1 (later entries are not significant).
inline std::vector<int32_t> head(const kvl::Array1<int32_t>& a) {
  std::vector<int32_t> r;
  for (int32_t x : a) {
    r.push_back(x);
    if (x == -1) break;
  }
  return r;
}

// The exchange list of a selector; totals receives (total, receive, send) when given.
inline std::vector<int32_t> list(const kvl_desc_type& d, int32_t sel, std::vector<int32_t>* totals = nullptr) {
  std::span<const int32_t> ip;
  int32_t tot = -9, r = -9, s = -9, info = -9;
  d.a_get_list(sel, ip, tot, r, s, info);
  EXPECT_EQ(info, 0);
  if (totals) *totals = {tot, r, s};
  return {ip.begin(), ip.end()};
}

}  // namespace desc_test
