/*
 * Takes a descriptor through its life: without a map, over a map, cloned, transferred, converted
 * to another storage class and freed. filled_desc makes a source with all its lists allocated, and
 * expect_deep_copy and expect_empty judge what a copy, a transfer or a release has left behind.
 * Other tests cover the exchange lists, their totals and the records derived from them. Expected
 * errors are taken off the stack before the next call, since a clone, for one, does nothing while
 * an error is pending. Debug level, allocation faults and thresholds outlive a test and have to be
 * put back.
 */
#include "korvel/base/modules/desc/kvl_desc.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "tests/base/modules/desc/desc_cases.hpp"
#include "tests/base/modules/serial/vect_test_support.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using desc_test::arr;
using desc_test::repl_desc;
using desc_test::values;
using kvl_test::pop_error_records;
using kvl_test::stderr_of;

struct Desc : kvl_test::ErrorStateTest {
  void TearDown() override {
    // A fault left armed would fail an allocation of a later test, and a debug level of 1 would
    // add text to the stderr output that later tests compare.
    kvl::alloc_fault::disarm();
    kvl_set_debug_level(0);
    kvl_test::ErrorStateTest::TearDown();
  }
};

using other_storage = vc_test::other_vect<int32_t>;

// A wrapper holding no object gives an empty list, just like an object without entries. Callers
// that must tell the two apart test v.v themselves.
std::vector<int32_t> entries(const kvl_i_vect_type& v) {
  if (!v.v) return {};
  return {v.v->values().begin(), v.v->values().end()};
}

// Pops the whole stack and compares the newest record, which comes first. Older records below it
// are accepted, as when the map has pushed one of its own. An empty text means that the text is
// not compared.
void expect_one_record(int32_t code, const std::string& name, const std::string& text = "") {
  const auto recs = pop_error_records();
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs[0].code, code);
  EXPECT_EQ(recs[0].name, name);
  if (!text.empty()) {
    EXPECT_EQ(recs[0].text, text);
  }
}

// A descriptor over 6 replicated indices with every list, the overlap elements, the
// boundary, the carried arrays, a base descriptor and copies of the other storage class.
kvl_desc_type filled_desc(const kvl_desc_type* base) {
  kvl_desc_type d = repl_desc(6);
  d.halo_index = arr<int32_t>({1, 1, 5, 1, 6, -1});
  // A list made of the ending -1 alone is allocated and holds no record, which is not the same as
  // an unallocated list.
  d.ext_index = arr<int32_t>({-1});
  d.ovrlap_index = arr<int32_t>({1, 1, 3, 1, 3, -1});
  d.ovr_mst_idx = arr<int32_t>({0, 1, 2, 0, -1});
  d.ovrlap_elem.allocate(1, 3);
  d.ovrlap_elem(1, 1) = 3;
  d.ovrlap_elem(1, 2) = 2;
  d.ovrlap_elem(1, 3) = 0;
  d.bnd_elem = arr<int32_t>({6});
  d.lprm = arr<int32_t>({0});
  // Allocated with no entries, so that a copy has to carry over the allocated state as well as the
  // contents.
  d.idx_space = arr<int32_t>({});
  d.base_desc = base;
  // Two of the four copies are built, and in a class other than the default. A clone that fell
  // back to the default class, or that built the two missing ones, would be noticed.
  const other_storage mold;
  d.v_halo_index.bld_x(kvl::StridedView<const int32_t>(d.halo_index.data(), d.halo_index.size()), &mold);
  d.v_ovrlap_index.bld_x(kvl::StridedView<const int32_t>(d.ovrlap_index.data(), d.ovrlap_index.size()), &mold);
  return d;
}

// out is a deep copy of d: equal contents in storage of its own, the same classes.
void expect_deep_copy(const kvl_desc_type& d, const kvl_desc_type& out) {
  using A = const kvl::Array1<int32_t> kvl_desc_type::*;
  // Pointers to members let one loop reach the same list in both descriptors.
  for (A a : {&kvl_desc_type::halo_index, &kvl_desc_type::ext_index, &kvl_desc_type::ovrlap_index,
              &kvl_desc_type::ovr_mst_idx, &kvl_desc_type::bnd_elem, &kvl_desc_type::lprm,
              &kvl_desc_type::idx_space}) {
    EXPECT_EQ((out.*a).allocated(), (d.*a).allocated());
    EXPECT_EQ(values(out.*a), values(d.*a));
    // Only a list with entries can prove that it has storage of its own; for the empty idx_space
    // the two addresses may well be equal.
    if ((d.*a).size() > 0) {
      EXPECT_NE((out.*a).data(), (d.*a).data());
    }
  }
  EXPECT_EQ(values(out.ovrlap_elem), values(d.ovrlap_elem));
  // values gives a flat list that would be the same for a 3 by 1 array, so the extents are
  // compared too. These numbers, and the 6 rows below, tie this function to descriptors made by
  // filled_desc.
  EXPECT_EQ(out.ovrlap_elem.extent(1), 1);
  EXPECT_EQ(out.ovrlap_elem.extent(2), 3);
  // The base descriptor is referred to and not owned, so even a deep copy points to the same
  // object.
  EXPECT_EQ(out.base_desc, d.base_desc);
  ASSERT_TRUE(out.indxmap);
  EXPECT_NE(out.indxmap.get(), d.indxmap.get());
  // typeid of the dereferenced pointer gives the class of the object itself, so a map cloned as
  // its base class would fail here.
  EXPECT_EQ(typeid(*out.indxmap), typeid(*d.indxmap));
  EXPECT_EQ(out.get_local_rows(), 6);
  EXPECT_EQ(out.get_dectype(), d.get_dectype());
  for (auto v : {&kvl_desc_type::v_halo_index, &kvl_desc_type::v_ovrlap_index}) {
    ASSERT_TRUE((out.*v).v);
    EXPECT_NE((out.*v).v.get(), (d.*v).v.get());
    EXPECT_EQ(typeid(*(out.*v).v), typeid(other_storage));
    EXPECT_EQ(entries(out.*v), entries(d.*v));
  }
  EXPECT_FALSE(out.v_ext_index.v);
  EXPECT_FALSE(out.v_ovr_mst_idx.v);
}

// base_desc is left out: a transfer is not checked for it on the source, and tests that expect it
// to be null say so themselves.
void expect_empty(const kvl_desc_type& d) {
  EXPECT_FALSE(d.indxmap);
  EXPECT_EQ(cd_get_fmt(d), "NULL");
  for (auto a : {&d.halo_index, &d.ext_index, &d.ovrlap_index, &d.ovr_mst_idx, &d.bnd_elem, &d.lprm, &d.idx_space}) {
    EXPECT_FALSE(a->allocated());
  }
  EXPECT_FALSE(d.ovrlap_elem.allocated());
  for (auto v : {&d.v_halo_index, &d.v_ext_index, &d.v_ovrlap_index, &d.v_ovr_mst_idx}) EXPECT_FALSE(v->v);
}

TEST_F(Desc, WithoutMapGivesNeutralAnswersAndRefusesConversions) {
  kvl_desc_type d;
  EXPECT_EQ(kvl_cd_get_local_rows(d), -1);
  EXPECT_EQ(kvl_cd_get_local_cols(d), -1);
  EXPECT_EQ(kvl_cd_get_global_rows(d), -1);
  EXPECT_EQ(kvl_cd_get_global_cols(d), -1);
  EXPECT_EQ(kvl_cd_get_dectype(d), -1);
  EXPECT_FALSE(kvl_cd_get_mpic(d).has_value());
  EXPECT_FALSE(kvl_cd_get_context(d).has_handle());
  EXPECT_EQ(cd_get_fmt(d), "NULL");
  for (bool b : {kvl_is_asb_desc(d), kvl_is_bld_desc(d), kvl_is_upd_desc(d), kvl_is_ovl_desc(d), kvl_is_repl_desc(d),
                 kvl_is_ok_desc(d), kvl_is_valid_desc(d)}) {
    EXPECT_FALSE(b);
  }
  EXPECT_FALSE(cd_get_p_adjcncy(d).allocated());
  const auto g = kvl_cd_get_global_indices(d);
  // No map gives an allocated list of length 0 here, whereas cd_get_p_adjcncy gives an unallocated
  // one. Callers may loop over the former without a test.
  EXPECT_TRUE(g.allocated());
  EXPECT_EQ(g.size(), 0);
  EXPECT_EQ(kvl_cd_sizeof(d), 0);

  std::vector<int64_t> v8 = {1, 2};
  std::vector<int32_t> v4 = {1, 2};
  int64_t s8 = 1;
  int32_t s4 = 1;
  struct Row {
    const char* record;
    std::function<void(int32_t&)> call;
  };
  const std::vector<Row> rows = {
      {"cd_g2l", [&](int32_t& info) { d.g2ls1(s8, info); }},
      {"cd_g2l", [&](int32_t& info) { d.g2ls2(s8, s4, info); }},
      {"cd_g2l", [&](int32_t& info) { d.g2lv1(v8, info); }},
      {"cd_g2l", [&](int32_t& info) { d.g2lv2(v8, v4, info); }},
      {"cd_g2l_ins", [&](int32_t& info) { d.g2ls1_ins(s8, info); }},
      {"cd_g2l_ins", [&](int32_t& info) { d.g2ls2_ins(s8, s4, info); }},
      {"cd_g2l_ins", [&](int32_t& info) { d.g2lv1_ins(v8, info); }},
      {"cd_g2l_ins", [&](int32_t& info) { d.g2lv2_ins(v8, v4, info); }},
      {"cd_l2g", [&](int32_t& info) { d.l2gs1(s8, info); }},
      {"cd_l2g", [&](int32_t& info) { d.l2gs2(s4, s8, info); }},
      {"cd_l2g", [&](int32_t& info) { d.l2gv1(v8, info); }},
      {"cd_l2g", [&](int32_t& info) { d.l2gv2(v4, v8, info); }},
      {"cd_fnd_owner",
       [&](int32_t& info) {
         // The output comes in allocated, and must have been released even though the search is
         // refused.
         kvl::Array1<int32_t> iprc = arr<int32_t>({9});
         d.fnd_owner(v8, iprc, info);
         EXPECT_FALSE(iprc.allocated());
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.record);
    int32_t info = 0;
    r.call(info);
    EXPECT_EQ(info, 1122);
    expect_one_record(1122, r.record);
  }
  // The in-place calls above all received v8, so its old contents show that a refused conversion
  // leaves its argument alone.
  EXPECT_EQ(v8, (std::vector<int64_t>{1, 2}));
  d.set_p_adjcncy(v4);
  int32_t info = -7;
  // Freeing a descriptor that owns nothing is no error; info goes from -7 to 0.
  kvl_cdfree(d, info);
  EXPECT_EQ(info, 0);
  expect_empty(d);
}

TEST_F(Desc, QueriesAndConversionsForwardToTheMap) {
  kvl_desc_type d = repl_desc(10);
  EXPECT_EQ(cd_get_fmt(d), "REPL");
  EXPECT_EQ(kvl_cd_get_local_rows(d), 10);
  EXPECT_EQ(kvl_cd_get_local_cols(d), 10);
  EXPECT_EQ(kvl_cd_get_global_rows(d), 10);
  EXPECT_EQ(kvl_cd_get_global_cols(d), 10);
  EXPECT_EQ(kvl_cd_get_dectype(d), kvl_map_state_build_);
  EXPECT_EQ(kvl_cd_get_mpic(d), d.indxmap->get_mpic());
  EXPECT_TRUE(kvl_cmp_ctxt(kvl_cd_get_context(d), coll_ctxt()));
  EXPECT_TRUE(kvl_is_bld_desc(d) && kvl_is_repl_desc(d) && kvl_is_ok_desc(d) && kvl_is_valid_desc(d));
  EXPECT_FALSE(kvl_is_asb_desc(d) || kvl_is_upd_desc(d) || kvl_is_ovl_desc(d));
  EXPECT_EQ(values(kvl_cd_get_global_indices(d)), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

  int32_t info = -7;
  std::vector<int64_t> g = {1, 10, 0, 11};
  d.g2lv1(g, info);
  // 0 and 11 lie outside 1 to 10 and become -1. That alone is no failure: info is 0 and nothing is
  // pushed.
  EXPECT_EQ(g, (std::vector<int64_t>{1, 10, -1, -1}));
  EXPECT_EQ(info, 0);
  EXPECT_EQ(kvl_get_numerr(), 0);
  // A failure of the map is pushed with the map's code.
  std::vector<int64_t> in = {1, 2, 3};
  std::vector<int32_t> out(2, 0);
  // Three indices into two places: the two that fit are converted, and the shortage is reported as
  // -3.
  d.g2lv2(in, out, info);
  EXPECT_EQ(info, -3);
  EXPECT_EQ(out, (std::vector<int32_t>{1, 2}));
  expect_one_record(-3, "cd_g2l");

  const std::vector<int32_t> a = {3, 1, 3}, b = {2};
  cd_set_p_adjcncy(d, a);
  cd_xtnd_p_adjcncy(d, b);
  // Setting 3, 1, 3 and then adding 2 yields sorted values with the doubled 3 kept once.
  EXPECT_EQ(values(cd_get_p_adjcncy(d)), (std::vector<int32_t>{1, 2, 3}));

  kvl::Array1<int32_t> iprc = arr<int32_t>({9});  // released before the map's search
  const std::vector<int64_t> idx = {3, 5};
  d.fnd_owner(idx, iprc, info);
  EXPECT_EQ(info, 0);
  // In a replicated space each process holds every index, so the search names the calling process
  // as the owner.
  EXPECT_EQ(values(iprc), (std::vector<int32_t>{coll_rank(), coll_rank()}));

  // The overlap state is taken on only by an assembled map. In build state the call changes
  // nothing; after asb below the same call succeeds.
  kvl_cd_set_ovl_asb(d, info);
  EXPECT_EQ(kvl_cd_get_dectype(d), kvl_map_state_build_);
  d.indxmap->asb(info);
  kvl_cd_set_ovl_asb(d, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(kvl_cd_get_dectype(d), kvl_map_state_ovl_assembled_);
  EXPECT_TRUE(kvl_is_asb_desc(d) && kvl_is_ovl_desc(d));
}

TEST_F(Desc, RootMapFailureIsPushedOverTheMapsRecord) {
  kvl_desc_type d;
  d.indxmap = std::make_unique<kvl_indx_map>();
  int32_t info = -7;
  d.indxmap->init_null(coll_ctxt(), info);
  d.indxmap->set_state(kvl_map_state_build_);
  std::vector<int64_t> g = {1};
  d.g2lv1(g, info);
  EXPECT_EQ(info, 700);
  const auto recs = pop_error_records();
  // The map pushes its record first and the descriptor adds its own with the same code, so the
  // newest, cd_g2l, is at position 0.
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].name, "cd_g2l");
  EXPECT_EQ(recs[0].code, 700);
  EXPECT_EQ(recs[1].name, "base_lg2l");
  EXPECT_EQ(recs[1].text, "NULL");
}

TEST_F(Desc, ListTotalsCheckEveryPositionTheyRead) {
  const std::string warning = "kvl_get_xch_idx: Warning: out of size of input vector \n";
  struct Row {
    const char* what;
    std::vector<int32_t> list;
    int32_t xch, snd, rcv;
    bool warns;
  };
  // A record is a leading number, a receive count with its indices, and a send count with its
  // indices. In the row with two records, 3 is followed by 2 received (7, 9) and 1 sent (4), then
  // 5 by 1 received (8) and 0 sent. That makes 2 exchanges, 1 sent and 2 + 1 = 3 received.
  const std::vector<Row> rows = {
      {"the end alone", {-1}, 0, 0, 0, false},
      {"empty", {}, 0, 0, 0, true},
      {"two records", {3, 2, 7, 9, 1, 4, 5, 1, 8, 0, -1}, 2, 1, 3, false},
      {"entries after the end", {-1, 7, 7}, 0, 0, 0, false},
      {"no end", {3, 2, 7, 9, 1, 4}, 1, 1, 2, true},
      {"receive count past the end", {3, 2, 7, 9, 1, 4, 5, 3, 8}, 1, 1, 2, true},
      {"no receive count", {3, 2, 7, 9, 1, 4, 5}, 1, 1, 2, true},
      {"negative receive count", {3, -2, 7, -1}, 0, 0, 0, true},
      {"negative send count", {3, 1, 7, -4, -1}, 0, 0, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Exactly sized storage: a read past the list is caught by the sanitizer build.
    const auto list = std::make_unique<int32_t[]>(r.list.size());
    std::copy(r.list.begin(), r.list.end(), list.get());
    int32_t xch = -9, snd = -9, rcv = -9;
    const std::string err = stderr_of([&] { kvl_get_xch_idx({list.get(), r.list.size()}, xch, snd, rcv); });
    EXPECT_EQ(err, r.warns ? warning : "");
    // Only complete records count. When the list breaks off inside the second record, the totals
    // of the first stand, 1 exchange with 1 sent and 2 received, and the warning tells that the
    // walk stopped early.
    EXPECT_EQ(xch, r.xch);
    EXPECT_EQ(snd, r.snd);
    EXPECT_EQ(rcv, r.rcv);
    kvl_i_base_vect_type v;
    v.bld_x(kvl::StridedView<const int32_t>(r.list.data(), static_cast<int64_t>(r.list.size())));
    // The vector form walks the same entries and must print the same warning, character for
    // character.
    const std::string verr = stderr_of([&] { kvl_get_v_xch_idx(v, xch, snd, rcv); });
    EXPECT_EQ(verr, err);
    EXPECT_EQ(xch, r.xch);
  }
}

TEST_F(Desc, ListAccessSelectsEachListAndItsCopy) {
  kvl_desc_type d = repl_desc(6);
  d.halo_index = arr<int32_t>({2, 1, 5, 2, 3, 4, -1});
  // The second record, 0 with both counts 0, moves nothing but still counts as an exchange: 2 in
  // all, with 1 received and 1 sent.
  d.ovrlap_index = arr<int32_t>({1, 1, 3, 1, 3, 0, 0, 0, -1});
  d.ext_index = arr<int32_t>({-1});
  // One record: 0, then 2 received (1 and 2), then 0 sent.
  d.ovr_mst_idx = arr<int32_t>({0, 2, 1, 2, 0, -1});
  struct Row {
    int32_t sel;
    kvl::Array1<int32_t>* list;
    kvl_i_vect_type* copy;
    int32_t xch, rcv, snd;
  };
  const std::vector<Row> rows = {
      {kvl_comm_halo_, &d.halo_index, &d.v_halo_index, 1, 1, 2},
      {kvl_comm_ovr_, &d.ovrlap_index, &d.v_ovrlap_index, 2, 1, 1},
      {kvl_comm_ext_, &d.ext_index, &d.v_ext_index, 0, 0, 0},
      {kvl_comm_mov_, &d.ovr_mst_idx, &d.v_ovr_mst_idx, 1, 2, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.sel);
    std::span<const int32_t> ipnt;
    int32_t xch = -9, idxr = -9, idxs = -9, info = -7;
    // Receive comes before send in these outputs, the reverse of kvl_get_xch_idx, so the arguments
    // must not be carried over from one call to the other.
    d.a_get_list(r.sel, ipnt, xch, idxr, idxs, info);
    EXPECT_EQ(info, 0);
    // The span views the descriptor's own list and copies nothing, so it is of use only while that
    // list keeps its storage.
    EXPECT_EQ(ipnt.data(), r.list->data());
    EXPECT_EQ(static_cast<int64_t>(ipnt.size()), r.list->size());
    EXPECT_EQ(xch, r.xch);
    EXPECT_EQ(idxr, r.rcv);
    EXPECT_EQ(idxs, r.snd);

    r.copy->bld_x(kvl::StridedView<const int32_t>(r.list->data(), r.list->size()));
    const kvl_i_base_vect_type* vp = nullptr;
    kvl_cd_v_get_list(r.sel, d, vp, xch, idxr, idxs, info);
    EXPECT_EQ(info, 0);
    // The caller gets a pointer to the object that the descriptor holds, not one to release.
    EXPECT_EQ(vp, r.copy->v.get());
    EXPECT_EQ(xch, r.xch);
    EXPECT_EQ(idxr, r.rcv);
    EXPECT_EQ(idxs, r.snd);
  }
  EXPECT_EQ(kvl_get_numerr(), 0);

  // 0 and 5 select no list. Both access functions answer 4010 with the same text and differ in the
  // name recorded.
  for (int32_t sel : {0, 5}) {
    std::span<const int32_t> ipnt;
    const kvl_i_base_vect_type* vp = nullptr;
    int32_t xch = 0, idxr = 0, idxs = 0, info = 0;
    kvl_cd_get_list(sel, d, ipnt, xch, idxr, idxs, info);
    EXPECT_EQ(info, 4010);
    expect_one_record(4010, "kvl_cd_get_list", "wrong Data selector");
    d.v_get_list(sel, vp, xch, idxr, idxs, info);
    EXPECT_EQ(info, 4010);
    expect_one_record(4010, "kvl_cd_v_get_list", "wrong Data selector");
  }
  kvl_desc_type bare = repl_desc(6);
  const kvl_i_base_vect_type* vp = nullptr;
  int32_t xch = 0, idxr = 0, idxs = 0, info = 0;
  bare.v_get_list(kvl_comm_ovr_, vp, xch, idxr, idxs, info);
  // The selector is a proper one, but the copy was never built. The code 552 tells this from the
  // 4010 of an unknown selector, although the text is the same.
  EXPECT_EQ(info, 552);
  expect_one_record(552, "kvl_cd_v_get_list", "wrong Data selector");
}

TEST_F(Desc, ExtendedHaloRequestWarnsFromDebugLevelOne) {
  kvl_set_debug_unit(0);
  kvl_desc_type d = repl_desc(4), base;
  d.ext_index = arr<int32_t>({-1});
  d.v_ext_index.bld_x(kvl::StridedView<const int32_t>(d.ext_index.data(), 1));
  std::span<const int32_t> ipnt;
  const kvl_i_base_vect_type* vp = nullptr;
  int32_t xch = 0, idxr = 0, idxs = 0, info = 0;
  auto list = [&] { d.a_get_list(kvl_comm_ext_, ipnt, xch, idxr, idxs, info); };
  auto vlist = [&] { d.v_get_list(kvl_comm_ext_, vp, xch, idxr, idxs, info); };
  EXPECT_EQ(stderr_of(list), "");
  kvl_set_debug_level(1);
  const std::string head = ": Warning: trying to get ext_index on a descriptor ";
  // The missing base descriptor and the state that is not overlap-extended are tested separately,
  // so this descriptor draws two lines from each access function.
  EXPECT_EQ(stderr_of(list), "kvl_cd_get_list" + head + "which does not have a base_desc!\n" + "kvl_cd_get_list" + head +
                                 "which is not overlap-extended!\n");
  EXPECT_EQ(stderr_of(vlist), "kvl_cd_v_get_list" + head + "which does not have a base_desc!\n" +
                                  "kvl_cd_v_get_list" + head + "which is not overlap-extended!\n");
  // The warnings do not stop the request; the list is delivered all the same.
  EXPECT_EQ(ipnt.data(), d.ext_index.data());
  // With a base descriptor and an overlap state both conditions are met. The debug level is still
  // 1, so the silence is due to them.
  d.base_desc = &base;
  d.indxmap->set_state(kvl_map_state_ovl_build_);
  EXPECT_EQ(stderr_of(list), "");
  EXPECT_EQ(info, 0);
}

TEST_F(Desc, ReceiveIndicesBecomeTemporaryRecords) {
  struct Row {
    const char* what;
    std::optional<std::vector<int32_t>> list;  // absent: unallocated
    std::vector<int64_t> begins;
    bool warns;
  };
  // Each received index becomes a record of its own, made of the leading number, the count 1 and
  // the index, and the send parts are dropped. So 3 with 7 and 9 gives 3, 1, 7 and 3, 1, 9, then 5
  // with 8 gives 5, 1, 8, and -1 ends the list.
  const std::vector<Row> rows = {
      {"two records", std::vector<int32_t>{3, 2, 7, 9, 1, 4, 5, 1, 8, 0, -1}, {3, 1, 7, 3, 1, 9, 5, 1, 8, -1}, false},
      {"the end alone", std::vector<int32_t>{-1}, {-1}, false},
      {"unallocated", std::nullopt, {-1}, true},
      {"no end", std::vector<int32_t>{4, 1, 5, 0}, {4, 1, 5, -1}, true},
      {"receive count past the end", std::vector<int32_t>{4, 3, 5}, {-1}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    kvl_desc_type d = repl_desc(10);
    if (r.list) {
      d.halo_index.allocate(static_cast<int64_t>(r.list->size()));
      std::copy(r.list->begin(), r.list->end(), d.halo_index.begin());
    }
    kvl::Array1<int32_t> tmp;
    kvl::Array1<int64_t> gtmp;
    int32_t info = -7, ginfo = -7;
    const std::string err = stderr_of([&] { kvl_cd_get_recv_idx(tmp, d, kvl_comm_halo_, info); });
    const std::string gerr = stderr_of([&] { kvl_cd_get_recv_idx_glob(gtmp, d, kvl_comm_halo_, ginfo); });
    EXPECT_EQ(info, 0);
    EXPECT_EQ(ginfo, 0);
    EXPECT_EQ(err, r.warns ? "kvl_cd_get_recv_idx: Warning: out of size of input vector \n" : "");
    EXPECT_EQ(gerr, err);
    // The result may be longer than what it holds; entries behind the ending -1 are not looked at.
    ASSERT_GE(tmp.size(), static_cast<int64_t>(r.begins.size()));
    ASSERT_GE(gtmp.size(), static_cast<int64_t>(r.begins.size()));
    for (std::size_t k = 0; k < r.begins.size(); ++k) {
      EXPECT_EQ(tmp[static_cast<int64_t>(k)], r.begins[k]) << k;
      EXPECT_EQ(gtmp[static_cast<int64_t>(k)], r.begins[k]) << k;  // replicated: global = local
    }
  }
}

TEST_F(Desc, ReceiveIndexFailuresAndWarnings) {
  kvl_desc_type d = repl_desc(10);
  // The record receives 3 and 11. Local 11 does not exist among ten indices, which makes the
  // global form fail with -3.
  d.halo_index = arr<int32_t>({1, 2, 3, 11, 0, -1});
  d.ovr_mst_idx = arr<int32_t>({0, 1, 4, 0, -1});
  int32_t info = 0;
  {  // a local index without a global one
    kvl::Array1<int64_t> gtmp;
    kvl_cd_get_recv_idx_glob(gtmp, d, kvl_comm_halo_, info);
    EXPECT_EQ(info, -3);
    expect_one_record(-3, "kvl_cd_get_recv_idx");
  }
  {  // tmp must come unallocated
    kvl::Array1<int32_t> tmp = arr<int32_t>({5});
    kvl_cd_get_recv_idx(tmp, d, kvl_comm_halo_, info);
    EXPECT_EQ(info, 4010);
    expect_one_record(4010, "kvl_cd_get_recv_idx", "Allocate");
    EXPECT_EQ(values(tmp), (std::vector<int32_t>{5}));
  }
  {
    kvl::Array1<int32_t> tmp;
    kvl::alloc_fault::arm(0);
    kvl_cd_get_recv_idx(tmp, d, kvl_comm_halo_, info);
    EXPECT_EQ(info, 4010);
    expect_one_record(4010, "kvl_cd_get_recv_idx", "Allocate");
  }
  for (int32_t sel : {0, 5}) {
    kvl::Array1<int32_t> tmp;
    kvl_cd_get_recv_idx(tmp, d, sel, info);
    EXPECT_EQ(info, 4010);
    expect_one_record(4010, "kvl_cd_get_recv_idx", "wrong Data selector");
  }
  kvl::Array1<int32_t> tmp;
  // The request on this list draws a warning and is carried out nonetheless: the received index 4
  // comes back as 0, 1, 4 and the ending -1.
  EXPECT_EQ(stderr_of([&] { kvl_cd_get_recv_idx(tmp, d, kvl_comm_mov_, info); }),
            "Warning: unusual request getidx on ovr_mst_idx\n");
  EXPECT_EQ(info, 0);
  EXPECT_EQ(std::vector<int32_t>(tmp.begin(), tmp.begin() + 4), (std::vector<int32_t>{0, 1, 4, -1}));
}

TEST_F(Desc, CloneAndCopyAreDeep) {
  const kvl_desc_type base;
  const kvl_desc_type d = filled_desc(&base);
  kvl_desc_type out = repl_desc(3);
  // The target already has a map and a list of its own, so the clone must replace old contents and
  // not just fill empty members.
  out.halo_index = arr<int32_t>({9, 9});
  int32_t info = -7;
  kvl_cd_clone(d, out, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(kvl_get_numerr(), 0);
  expect_deep_copy(d, out);
  const kvl_desc_type copy(d);
  expect_deep_copy(d, copy);
  kvl_desc_type assigned;
  assigned = d;
  expect_deep_copy(d, assigned);
  // Into itself: nothing changes.
  d.clone(const_cast<kvl_desc_type&>(d), info);
  EXPECT_EQ(info, 0);
  // copy was made before the clone into itself and so serves as the record of what d held.
  expect_deep_copy(copy, d);
}

TEST_F(Desc, CloneOfAnInvalidDescriptorEmptiesTheTarget) {
  kvl_desc_type none, nulled = repl_desc(2);
  // This one has a map object, but in the null state, and must count as invalid just like a
  // descriptor without a map.
  nulled.indxmap->set_state(kvl_map_state_null_);
  for (const kvl_desc_type* src : {&none, &nulled}) {
    kvl_desc_type out = filled_desc(nullptr);
    int32_t info = -7;
    kvl_cd_clone(*src, out, info);
    // An invalid source is not an error: the filled target is emptied and info is 0.
    EXPECT_EQ(info, 0);
    expect_empty(out);
  }
}

TEST_F(Desc, CloneFailures) {
  const kvl_desc_type d = filled_desc(nullptr);
  struct Row {
    const char* what;
    std::function<void(kvl_desc_type&)> prepare;
    int32_t code;
    std::string text;
  };
  // Eight list copies come before the map's.
  const std::vector<Row> rows = {
      {"no process count", [](kvl_desc_type& s) { s.indxmap->ctxt.release(); }, 2010, ""},
      {"a list copy", [](kvl_desc_type&) { kvl::alloc_fault::arm(0); }, 4010, "kvl_ab_cpy"},
      {"the map copy", [](kvl_desc_type&) { kvl::alloc_fault::arm(8); }, 4010, "clone"},
  };
  // arm(0) fails the first allocation, while arm(8) lets eight pass: seven one-dimensional lists,
  // the empty idx_space among them, and ovrlap_elem.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    kvl_desc_type src(d), out;
    // The fault is armed only after src has been copied from d, because that copy allocates as
    // well and would use the fault up.
    r.prepare(src);
    int32_t info = -7;
    kvl_cd_clone(src, out, info);
    kvl::alloc_fault::disarm();
    EXPECT_EQ(info, r.code);
    expect_one_record(r.code, "kvl_cdcpy", r.text);
  }
  // An error pending on entry: nothing happens.
  kvl_errpush(4000, "pending");
  kvl_desc_type out;
  int32_t info = 77;
  kvl_cd_clone(d, out, info);
  EXPECT_EQ(info, 77);
  EXPECT_FALSE(out.indxmap);
}

TEST_F(Desc, CloneTracesFromDebugLevelOne) {
  kvl_set_debug_unit(0);
  kvl_set_debug_level(1);
  const kvl_desc_type d = repl_desc(2);
  kvl_desc_type out;
  int32_t info = -7;
  const std::string err = stderr_of([&] { kvl_cd_clone(d, out, info); });
  EXPECT_EQ(info, 0);
  const std::string me = " " + std::to_string(coll_rank()) + " kvl_cdcpy ";
  EXPECT_EQ(err, me + ": Entered\n" + me + ": Done\n");
}

TEST_F(Desc, TransferMovesAndEmptiesTheSource) {
  const kvl_desc_type base, other;
  kvl_desc_type d = filled_desc(&base);
  // The transfer empties its source, so a copy made beforehand is needed for the comparison.
  const kvl_desc_type expected(d);
  const int32_t* halo = d.halo_index.data();
  const kvl_i_base_vect_type* vhalo = d.v_halo_index.v.get();
  kvl_desc_type out = repl_desc(3);
  out.base_desc = &other;
  // Set on the wrapper in the target. The transfer replaces the object inside the wrapper and must
  // keep this setting.
  out.v_halo_index.set_dupl(1);
  int32_t info = -7;
  kvl_cdtransfer(d, out, info);
  EXPECT_EQ(info, 0);
  expect_empty(d);
  EXPECT_EQ(out.base_desc, &other);
  // A transfer leaves the target's base_desc alone, while expect_deep_copy compares it, so the
  // expected pointer is put in by hand.
  out.base_desc = &base;
  expect_deep_copy(expected, out);
  EXPECT_EQ(out.halo_index.data(), halo);  // moved, not copied
  EXPECT_EQ(out.v_halo_index.v.get(), vhalo);
  EXPECT_EQ(out.v_halo_index.get_dupl(), 1);

  // An invalid source: the target is freed.
  kvl_desc_type none;
  kvl_cdtransfer(none, out, info);
  EXPECT_EQ(info, 0);
  expect_empty(out);
  EXPECT_EQ(out.base_desc, nullptr);
}

TEST_F(Desc, CnvGivesEveryCopyTheMoldsClass) {
  kvl_desc_type d = filled_desc(nullptr);
  d.v_ext_index.bld_x(kvl::StridedView<const int32_t>(d.ext_index.data(), d.ext_index.size()));
  const std::vector<int32_t> halo = entries(d.v_halo_index);
  kvl_cd_cnv(d, kvl_i_base_vect_type());
  for (auto v : {&d.v_halo_index, &d.v_ext_index, &d.v_ovrlap_index, &d.v_ovr_mst_idx}) {
    // The class must be right for all four, including v_ext_index, built in the default class, and
    // v_ovr_mst_idx, which had no object before the conversion.
    ASSERT_TRUE(v->v);
    EXPECT_EQ(typeid(*v->v), typeid(kvl_i_base_vect_type));
  }
  EXPECT_EQ(entries(d.v_halo_index), halo);
  EXPECT_EQ(entries(d.v_ext_index), (std::vector<int32_t>{-1}));
  // The mold may be one of the objects converted.
  d.v_ovrlap_index.cnv(std::make_unique<other_storage>().get());
  // The mold is the object held by v_ovrlap_index, itself one of the four converted, so its class
  // must still be known when the others are made.
  kvl_cd_cnv(d, *d.v_ovrlap_index.v);
  for (auto v : {&d.v_halo_index, &d.v_ext_index, &d.v_ovrlap_index, &d.v_ovr_mst_idx}) {
    EXPECT_EQ(typeid(*v->v), typeid(other_storage));
  }
  EXPECT_EQ(entries(d.v_halo_index), halo);
}

TEST_F(Desc, SizeCountsListsMapAndCopies) {
  kvl_desc_type d;
  d.halo_index = arr<int32_t>({1, 2, 3, 4, 5});
  d.ovrlap_elem.allocate(2, 3);
  d.idx_space = arr<int32_t>({0});
  // 5 list entries, 2 * 3 = 6 overlap elements and 1 of idx_space make 12 entries of 4 bytes.
  EXPECT_EQ(kvl_cd_sizeof(d), 4 * 12);
  const std::vector<int32_t> three = {1, 2, 3};
  d.v_ovr_mst_idx.bld_x(kvl::StridedView<const int32_t>(three.data(), 3));
  EXPECT_EQ(kvl_cd_sizeof(d), 4 * 12 + 12);
  d.indxmap = std::make_unique<kvl_repl_map>();
  // A replicated map that was never initialized adds 32 to the lists and the 12 bytes of the copy.
  EXPECT_EQ(kvl_cd_sizeof(d), 4 * 12 + 12 + 32);
}

TEST_F(Desc, SettingsKeepTheirRanges) {
  EXPECT_EQ(kvl_cd_get_large_threshold(), 1048576);
  // Zero and negative thresholds are ignored, so the value read before is still in force.
  kvl_i_cd_set_large_threshold(0);
  kvl_i_cd_set_large_threshold(-4);
  kvl_l_cd_set_large_threshold(-1);
  EXPECT_EQ(kvl_cd_get_large_threshold(), 1048576);
  EXPECT_TRUE(kvl_cd_is_large_size(1048577));
  // A size equal to the threshold is not yet large; it has to exceed it.
  EXPECT_FALSE(kvl_cd_is_large_size(1048576));
  kvl_i_cd_set_large_threshold(10);
  EXPECT_TRUE(kvl_cd_is_large_size(11));
  // The size alone does not decide: more than two processes are needed as well, so with one or two
  // the answer is false even for 11.
  EXPECT_EQ(kvl_cd_choose_large_state(coll_ctxt(), 11), coll_np() > 2);
  EXPECT_FALSE(kvl_cd_choose_large_state(coll_ctxt(), 10));
  EXPECT_FALSE(kvl_cd_choose_large_state(kvl_ctxt_type{}, 11));
  // The threshold outlives the test and TearDown does not touch it, so the value found at the
  // start is put back here.
  kvl_l_cd_set_large_threshold(1048576);

  EXPECT_EQ(kvl_m_get_sp_a2av_alg(), 1);
  for (int32_t v : {0, 4, -1}) kvl_m_set_sp_a2av_alg(v);
  // The low 32 bits of this number are 2, between the accepted 1 and 3. It must be refused as a
  // whole and not first cut to 32 bits.
  kvl_e_set_sp_a2av_alg(int64_t{1} << 32 | 2);
  EXPECT_EQ(kvl_m_get_sp_a2av_alg(), 1);
  kvl_e_set_sp_a2av_alg(3);
  EXPECT_EQ(kvl_m_get_sp_a2av_alg(), 3);
  kvl_m_set_sp_a2av_alg(1);
}

TEST_F(Desc, FreeReleasesEverythingOwned) {
  const kvl_desc_type base;
  kvl_desc_type d = filled_desc(&base);
  int32_t info = -7;
  d.free(info);
  EXPECT_EQ(info, 0);
  expect_empty(d);
  // Only the pointer is cleared; the base descriptor belongs to the test and is not freed along
  // with d.
  EXPECT_EQ(d.base_desc, nullptr);
  EXPECT_EQ(kvl_cd_sizeof(d), 0);
}

}  // namespace
