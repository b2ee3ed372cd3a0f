// A table of conversion cases over the twelve conversions of an index map, and the runner
// that applies one case: masks are written "TF..", the two-argument forms write into an
// output of out_len entries preset to 99 (so untouched entries show).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/desc/kvl_indx_map.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace maps_test {

enum class Op {
  lg2ls1,
  lg2ls2,
  lg2lv1,
  lg2lv2,
  lg2ls1_ins,
  lg2ls2_ins,
  lg2lv1_ins,
  lg2lv2_ins,
  ll2gs1,
  ll2gs2,
  ll2gv1,
  ll2gv2
};

struct ConvCase {
  const char* what;
  Op op;
  std::vector<int64_t> in;
  std::vector<int64_t> expect;
  int32_t info = 0;
  std::optional<std::string> mask{};
  bool owned = false;
  std::optional<std::vector<int32_t>> lidx{};
  int out_len = -1;       // two-argument forms; -1: as many as in
  int32_t lc_after = -2;  // local_cols afterwards; -2: not checked
};

inline void run_case(kvl_indx_map& m, const ConvCase& c, std::vector<int64_t>& out, int32_t& info) {
  std::unique_ptr<bool[]> flags;
  kvl_mask_v mask;
  std::optional<bool> smask;
  if (c.mask) {
    flags.reset(new bool[c.mask->size() + 1]);
    for (std::size_t i = 0; i < c.mask->size(); ++i) flags[i] = (*c.mask)[i] == 'T';
    mask = std::span<const bool>(flags.get(), c.mask->size());
    if (!c.mask->empty()) smask = flags[0];
  }
  kvl_lidx_v lidx;
  std::optional<int32_t> slidx;
  if (c.lidx) {
    lidx = std::span<const int32_t>(*c.lidx);
    if (!c.lidx->empty()) slidx = (*c.lidx)[0];
  }
  const std::size_t nout = c.out_len < 0 ? c.in.size() : static_cast<std::size_t>(c.out_len);
  std::vector<int32_t> in4(c.in.begin(), c.in.end());
  std::vector<int32_t> out4(nout, 99);
  std::vector<int64_t> out8(nout, 99);
  int64_t s8 = c.in.empty() ? 0 : c.in[0];
  int32_t s4 = 99;
  int64_t so8 = 99;
  info = 12345;
  switch (c.op) {
    case Op::lg2lv1:
      out = c.in;
      m.lg2lv1(out, info, mask, c.owned);
      return;
    case Op::lg2lv1_ins:
      out = c.in;
      m.lg2lv1_ins(out, info, mask, lidx);
      return;
    case Op::ll2gv1:
      out = c.in;
      m.ll2gv1(out, info, mask, c.owned);
      return;
    case Op::lg2lv2:
      m.lg2lv2(c.in, out4, info, mask, c.owned);
      out.assign(out4.begin(), out4.end());
      return;
    case Op::lg2lv2_ins:
      m.lg2lv2_ins(c.in, out4, info, mask, lidx);
      out.assign(out4.begin(), out4.end());
      return;
    case Op::ll2gv2:
      m.ll2gv2(in4, out8, info, mask, c.owned);
      out = out8;
      return;
    case Op::lg2ls1:
      m.lg2ls1(s8, info, smask, c.owned);
      out = {s8};
      return;
    case Op::lg2ls1_ins:
      m.lg2ls1_ins(s8, info, smask, slidx);
      out = {s8};
      return;
    case Op::ll2gs1:
      m.ll2gs1(s8, info, smask, c.owned);
      out = {s8};
      return;
    case Op::lg2ls2:
      m.lg2ls2(s8, s4, info, smask, c.owned);
      out = {s4};
      return;
    case Op::lg2ls2_ins:
      m.lg2ls2_ins(s8, s4, info, smask, slidx);
      out = {s4};
      return;
    case Op::ll2gs2:
      m.ll2gs2(static_cast<int32_t>(s8), so8, info, smask, c.owned);
      out = {so8};
      return;
  }
}

// Runs every case on a fresh clone of `m` and checks its output, info and local_cols.
inline void check_cases(const kvl_indx_map& m, const std::vector<ConvCase>& cases) {
  for (const ConvCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<kvl_indx_map> w;
    int32_t info = 0;
    m.clone(w, info);
    ASSERT_EQ(info, 0);
    std::vector<int64_t> out;
    run_case(*w, c, out, info);
    EXPECT_EQ(out, c.expect);
    EXPECT_EQ(info, c.info);
    if (c.lc_after != -2) {
      EXPECT_EQ(w->get_lc(), c.lc_after);
    }
  }
}

// Clones of m whose new object (4000) or first copied list (4010) cannot be had fail under
// `name`, leaving the holder empty.
inline void check_clone_failures(const kvl_indx_map& m, const std::string& name) {
  for (int64_t ok : {0, 1}) {
    std::unique_ptr<kvl_indx_map> f;
    int32_t info = 0;
    kvl::alloc_fault::arm(ok);
    m.clone(f, info);
    kvl::alloc_fault::disarm();
    const auto recs = kvl_test::pop_error_records();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].name, name);
    EXPECT_EQ(info, ok == 0 ? 4000 : 4010);
    EXPECT_EQ(recs[0].code, info);
    EXPECT_FALSE(f);
  }
}

}  // namespace maps_test
