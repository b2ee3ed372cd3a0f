/*
 * Tests the root index map used directly, with no derived class around it. The conversions and the
 * operations left to derived classes fail with error 700, while the adjacency list, the halo
 * owners, free and cpy are worked by the root itself. Maps are local to their test and are brought
 * into a state through the setters; the module settings and the error records lie outside them.
 * The table tests therefore pop the records after each row, so that the next row can expect
 * exactly one. The halo is the range of local indices above the row count up to the column count,
 * so tests of owners set both counts first.
 */
#include "korvel/base/modules/desc/kvl_indx_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "tests/base/modules/desc/map_cases.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using kvl_test::pop_error_records;
using kvl_test::stderr_of;
using maps_test::ConvCase;
using maps_test::Op;

struct RootMap : kvl_test::ErrorStateTest {};

// Copies a list into a vector, so that one comparison covers its length as well as its entries.
std::vector<int32_t> values(const kvl::Array1<int32_t>& a) { return {a.begin(), a.end()}; }

TEST_F(RootMap, FreshMapAnswersTheInitialValues) {
  kvl_indx_map m;
  EXPECT_TRUE(m.is_null());
  EXPECT_FALSE(m.is_valid());
  EXPECT_EQ(m.get_fmt(), "NULL");
  EXPECT_EQ(m.get_lr(), -1);
  EXPECT_EQ(m.get_lc(), -1);
  EXPECT_EQ(m.get_gr(), -1);
  EXPECT_EQ(m.get_gc(), -1);
  EXPECT_FALSE(m.get_mpic().has_value());
  EXPECT_FALSE(m.get_ctxt().has_handle());
  EXPECT_FALSE(m.is_repl());
  EXPECT_FALSE(m.row_extendable());
  // The list maps start from this same 32 and add the bytes of their tables to it.
  EXPECT_EQ(m.sizeof_(), 32);
  EXPECT_FALSE(m.halo_owner.allocated());
  EXPECT_FALSE(m.get_p_adjcncy().allocated());
}

TEST_F(RootMap, PredicatesOfEveryState) {
  struct Row {
    int32_t state;
    bool null, bld, upd, asb, ovl, valid;
  };
  // The predicates overlap: 3399 is build and overlap at once, 3400 assembled and overlap. States
  // 0 and 3098 are neither null nor valid, so is_valid is not the negation of is_null.
  for (const Row& r :
       {Row{-1, true, false, false, false, false, false}, Row{3100, false, true, false, false, false, true},
        Row{3101, false, false, true, false, false, true}, Row{3099, false, false, false, true, false, true},
        Row{3399, false, true, false, false, true, true}, Row{3400, false, false, false, true, true, true},
        Row{0, false, false, false, false, false, false}, Row{3098, false, false, false, false, false, false}}) {
    SCOPED_TRACE(r.state);
    kvl_indx_map m;
    m.set_state(r.state);
    EXPECT_EQ(m.get_state(), r.state);
    EXPECT_EQ(m.is_null(), r.null);
    EXPECT_EQ(m.is_bld(), r.bld);
    EXPECT_EQ(m.is_upd(), r.upd);
    EXPECT_EQ(m.is_asb(), r.asb);
    EXPECT_EQ(m.is_ovl(), r.ovl);
    EXPECT_EQ(m.is_valid(), r.valid);
  }
}

// Every conversion of the root fails with one record 700, named after its family, whose text
// is the format name; with masks and lists present, absent or short alike.
TEST_F(RootMap, EveryConversionFailsWith700) {
  // The fourth column is the output after the failure. In-place forms keep their input, and lg2ls2
  // and ll2gs2 still hand the input on as output (3 gives 3). The two-array vector forms do not
  // write at all, so the fill value 99 stays, as in lg2lv2 with {3, 4} giving {99, 99}.
  const std::vector<ConvCase> cases = {
      {"lg2ls1", Op::lg2ls1, {3}, {3}, 700},
      {"lg2ls1 mask", Op::lg2ls1, {3}, {3}, 700, "T"},
      {"lg2ls2", Op::lg2ls2, {3}, {3}, 700},
      {"lg2lv1", Op::lg2lv1, {3, 4}, {3, 4}, 700},
      {"lg2lv1 short mask", Op::lg2lv1, {3, 4}, {3, 4}, 700, "T"},
      {"lg2lv2", Op::lg2lv2, {3, 4}, {99, 99}, 700, {}, true},
      {"lg2ls1_ins", Op::lg2ls1_ins, {3}, {3}, 700, {}, false, std::vector<int32_t>{5}},
      {"lg2ls2_ins", Op::lg2ls2_ins, {3}, {3}, 700},
      {"lg2lv1_ins", Op::lg2lv1_ins, {3}, {3}, 700},
      {"lg2lv2_ins", Op::lg2lv2_ins, {3}, {99}, 700, "TT", false, std::vector<int32_t>{}},
      {"ll2gs1", Op::ll2gs1, {3}, {3}, 700},
      {"ll2gs2", Op::ll2gs2, {3}, {3}, 700},
      {"ll2gv1", Op::ll2gv1, {1, 2}, {1, 2}, 700, {}, true},
      {"ll2gv2", Op::ll2gv2, {1}, {99, 99}, 700, {}, false, {}, 2},
  };
  // Runs parallel to cases and is read with the same index, so a row added or moved there needs
  // the same change here. Scalar, vector and two-array forms share a family name; only the
  // inserting forms have their own.
  const char* family[] = {"base_lg2l", "base_lg2l",     "base_lg2l",     "base_lg2l",     "base_lg2l",
                          "base_lg2l", "base_lg2l_ins", "base_lg2l_ins", "base_lg2l_ins", "base_lg2l_ins",
                          "base_ll2g", "base_ll2g",     "base_ll2g",     "base_ll2g"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    kvl_indx_map m;
    std::vector<int64_t> out;
    int32_t info = 0;
    maps_test::run_case(m, cases[i], out, info);
    EXPECT_EQ(out, cases[i].expect);
    EXPECT_EQ(info, 700);
    // Popping also empties the records; without it the count of one would fail from the second row
    // on.
    const auto recs = pop_error_records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].code, 700);
    EXPECT_EQ(recs[0].name, family[i]);
    EXPECT_EQ(recs[0].text, "NULL");
  }
}

TEST_F(RootMap, OperationsOfDerivedClassesFailWith700) {
  kvl_indx_map m;
  int32_t info = 0;
  std::unique_ptr<kvl_indx_map> out;
  // A context without a handle will do, because the root fails with 700 whatever its arguments
  // are.
  const kvl_ctxt_type c;
  const std::vector<int64_t> vl = {1};
  struct Row {
    const char* name;
    std::function<void()> call;
  };
  // The name in each row is compared with the name in the error record, so it must be spelled as
  // the root reports it. The lambdas hold m, info and out by reference and act on the objects
  // above.
  for (const Row& r :
       {Row{"base_asb", [&] { m.asb(info); }}, Row{"base_reinit", [&] { m.reinit(info); }},
        Row{"base_init_vl", [&] { m.init_vl(c, vl, info); }}, Row{"base_clone", [&] { m.clone(out, info); }}}) {
    SCOPED_TRACE(r.name);
    // Cleared so that the 700 of the row before cannot pass for the result of this one.
    info = 0;
    r.call();
    EXPECT_EQ(info, 700);
    const auto recs = pop_error_records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].name, r.name);
    EXPECT_EQ(recs[0].text, "NULL");
  }
  // A clone that fails leaves an empty holder empty.
  EXPECT_FALSE(out);
}

TEST_F(RootMap, The700IsPrintedWithTheFormatName) {
  // With the print action the message goes to stderr during the call itself, so the call has to
  // run inside stderr_of.
  kvl_set_erraction(kvl_act_print_);
  kvl_indx_map m;
  int32_t info = 0;
  const std::string err = stderr_of([&] { m.asb(info); });
  EXPECT_EQ(info, 700);
  EXPECT_NE(err.find("KORVEL Error (700) in subroutine: base_asb"), std::string::npos);
  EXPECT_NE(err.find("the class for NULL is missing an overriding implementation"), std::string::npos);
}

TEST_F(RootMap, AdjacencyIsMergedSortedAndUnique) {
  kvl_indx_map m;
  const std::vector<int32_t> a = {3, 1, 3}, b = {2}, none = {};
  m.xtnd_p_adjcncy(a);
  EXPECT_EQ(values(m.get_p_adjcncy()), (std::vector<int32_t>{1, 3}));
  // The set form merges like the extending form and does not replace: {2} joins {1, 3} and gives
  // {1, 2, 3}.
  m.set_p_adjcncy(b);
  EXPECT_EQ(values(m.get_p_adjcncy()), (std::vector<int32_t>{1, 2, 3}));
  m.set_p_adjcncy(none);
  EXPECT_EQ(values(m.get_p_adjcncy()), (std::vector<int32_t>{1, 2, 3}));
  kvl_indx_map e;
  // Extending an unallocated list by nothing still allocates it, so an allocated list may have no
  // entries.
  e.xtnd_p_adjcncy(none);
  EXPECT_TRUE(e.p_adjcncy.allocated());
  EXPECT_EQ(e.p_adjcncy.size(), 0);
}

TEST_F(RootMap, HaloOwnersFromAShortList) {
  kvl_indx_map m;
  m.set_lri(4);
  m.set_lci(7);
  const std::vector<int32_t> v = {2, 0};
  // Starts at a value other than 0, so that the check below proves the call writes it.
  int32_t info = -3;
  const std::string err = stderr_of([&] { m.set_halo_owner(v, info); });
  EXPECT_EQ(info, 0);
  // The numbers are the size given and the size of the halo, 7 - 4 = 3. A short list is reported
  // but accepted, and is stored as short as it came.
  EXPECT_EQ(err, " Error: set_halo_owner small size  2 3\n");
  EXPECT_EQ(values(m.halo_owner), v);
  struct Row {
    int32_t xin, xout;
  };
  // An owner is found at position x - 4 of the list: 5 reads entry 1 and 6 reads entry 2. Index 7
  // is in the halo but past the short list, 4 is an owned row, and 8 and 0 are no local indices;
  // these four give -1.
  for (const Row& r : {Row{5, 2}, Row{6, 0}, Row{7, -1}, Row{4, -1}, Row{8, -1}, Row{0, -1}}) {
    int32_t x = 99;
    m.qry_halo_owner_s(r.xin, x, info);
    EXPECT_EQ(x, r.xout) << r.xin;
  }
  const std::vector<int32_t> xin = {6, 5};
  // Longer than the input on purpose: the places without an input are set to -1 and do not keep
  // their 99.
  std::vector<int32_t> xout(4, 99);
  m.qry_halo_owner_v(xin, xout, info);
  EXPECT_EQ(xout, (std::vector<int32_t>{0, 2, -1, -1}));
  kvl::Array1<int32_t> got;
  m.get_halo_owner(got, info);
  EXPECT_EQ(values(got), v);
  // A longer list is cut to the halo, without a line; a later one replaces it.
  const std::vector<int32_t> w = {1, 1, 1, 1};
  EXPECT_EQ(stderr_of([&] { m.set_halo_owner(w, info); }), "");
  EXPECT_EQ(m.halo_owner.size(), 3);
}

TEST_F(RootMap, UnknownHaloOwners) {
  kvl_indx_map m;
  m.set_lri(1);
  m.set_lci(3);
  int32_t info = 0, x = 99;
  m.qry_halo_owner_s(2, x, info);
  EXPECT_EQ(x, -1);
  std::vector<int32_t> xout(2, 99);
  const std::vector<int32_t> xin = {2, 3};
  m.qry_halo_owner_v(xin, xout, info);
  EXPECT_EQ(xout, (std::vector<int32_t>{-1, -1}));
  kvl::Array1<int32_t> got;
  // Allocated beforehand to show that asking a map without owners deallocates the caller's array,
  // so no stale owners remain in it.
  got.allocate(3);
  m.get_halo_owner(got, info);
  EXPECT_FALSE(got.allocated());
}

TEST_F(RootMap, FreeResetsSizesAndKeepsTheLists) {
  kvl_indx_map m;
  int32_t info = 0;
  kvl_ctxt_type c;
  c.ctxt = MPI_COMM_SELF;
  m.init_null(c, info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(m.get_ctxt().has_handle());
  m.set_state(3100);
  m.set_grl(10);
  m.set_gci(10);
  // The setter takes 64 bits but the count is kept in 32: of 2^32 + 4 only the 4 remains.
  m.set_lrl((int64_t{1} << 32) + 4);
  m.set_lcl(5);
  m.inc_lc();
  m.set_mpic(MPI_COMM_SELF);
  EXPECT_EQ(m.get_lr(), 4);
  EXPECT_EQ(m.get_lc(), 6);
  // Two owners match the halo of 6 - 4 = 2 columns, so the list is stored whole.
  const std::vector<int32_t> adj = {1}, own = {0, 0};
  m.xtnd_p_adjcncy(adj);
  m.set_halo_owner(own, info);
  m.free();
  EXPECT_TRUE(m.is_null());
  EXPECT_EQ(m.get_lr(), -1);
  EXPECT_EQ(m.get_lc(), -1);
  EXPECT_EQ(m.get_gr(), -1);
  EXPECT_EQ(m.get_gc(), -1);
  EXPECT_FALSE(m.get_mpic().has_value());
  EXPECT_FALSE(m.get_ctxt().has_handle());
  EXPECT_EQ(values(m.p_adjcncy), adj);
  EXPECT_EQ(values(m.halo_owner), own);
}

TEST_F(RootMap, CpyCopiesTheRootPartIntoAFreshObjectOfItsClass) {
  kvl_indx_map m;
  m.set_state(3099);
  m.set_grl(9);
  m.set_gcl(9);
  m.set_lri(3);
  m.set_lci(5);
  m.tempvg.allocate(0);  // allocated and empty
  const std::vector<int32_t> own = {1, 2};
  int32_t info = 0;
  m.set_halo_owner(own, info);
  // The callable counts its calls through a reference, so a call made through the copy proves that
  // the copy received the callable too.
  int calls = 0;
  m.parts = [&calls](int64_t, int64_t, int32_t, std::span<int32_t>, int32_t& nv) {
    ++calls;
    nv = 0;
  };
  std::unique_ptr<kvl_indx_map> out = std::make_unique<kvl_indx_map>();
  out->p_adjcncy.allocate(2);  // the old contents go
  m.cpy(out, info);
  EXPECT_EQ(info, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(typeid(*out), typeid(kvl_indx_map));
  EXPECT_EQ(out->get_state(), 3099);
  EXPECT_EQ(out->get_gr(), 9);
  EXPECT_EQ(out->get_lc(), 5);
  // The copy keeps the difference between a list that is allocated with no entries and one that
  // was never allocated, such as oracle.
  EXPECT_TRUE(out->tempvg.allocated());
  EXPECT_EQ(out->tempvg.size(), 0);
  EXPECT_FALSE(out->oracle.allocated());
  EXPECT_FALSE(out->p_adjcncy.allocated());
  EXPECT_EQ(values(out->halo_owner), own);
  int32_t nv = -1;
  out->parts(1, 9, 1, {}, nv);
  EXPECT_EQ(calls, 1);
  // An empty holder receives a root map.
  std::unique_ptr<kvl_indx_map> none;
  m.cpy(none, info);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->get_lr(), 3);
}

TEST_F(RootMap, CpyStopsAtTheFirstCopyThatFails) {
  kvl_indx_map m;
  m.set_lri(3);
  m.tempvg.allocate(2);
  m.p_adjcncy.allocate(1);
  std::unique_ptr<kvl_indx_map> out;
  int32_t info = 0;
  // The argument is the number of allocations that still succeed before one fails.
  kvl::alloc_fault::arm(1);  // the fresh object, then the first list
  m.cpy(out, info);
  kvl::alloc_fault::disarm();
  EXPECT_NE(info, 0);
  // The scalars are copied before the lists, so after a failure the holder has an object with the
  // right row count but incomplete lists. A caller must look at info before using it.
  ASSERT_TRUE(out);
  EXPECT_EQ(out->get_lr(), 3);
  EXPECT_FALSE(out->p_adjcncy.allocated());
  EXPECT_FALSE(pop_error_records().empty());
}

TEST_F(RootMap, ScalarFormsWithAFalseMaskReturnAtOnce) {
  kvl_indx_map m;
  int32_t info = 5;
  int64_t x = 3;
  // A false mask is tested before anything else, so even the root, which has no conversion,
  // returns 0 and records no error.
  m.lg2ls1(x, info, false);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(x, 3);
  int64_t y = 99;
  // The output stays unwritten, whereas the list map copies the input to it under a false mask.
  m.ll2gs2(4, y, info, false);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(y, 99);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TEST_F(RootMap, ModuleSettingsRefuseValuesOutOfRange) {
  // Reads the defaults first, so it relies on nothing in the process having changed them before.
  // Values refused by the setters are dropped silently and the former value stays.
  EXPECT_EQ(kvl_cd_get_maxspace(), -1);
  kvl_cd_set_maxspace(0);
  EXPECT_EQ(kvl_cd_get_maxspace(), -1);
  kvl_cd_set_maxspace(1000);
  EXPECT_EQ(kvl_cd_get_maxspace(), 1000);
  EXPECT_EQ(kvl_cd_get_samplesize(), 32);
  kvl_cd_set_samplesize(-4);
  EXPECT_EQ(kvl_cd_get_samplesize(), 32);
  kvl_cd_set_samplesize(8);
  EXPECT_EQ(kvl_cd_get_samplesize(), 8);

  EXPECT_EQ(kvi_get_adj_alg(), kvi_adj_fnd_irecv_);
  // full() keeps the trailing blanks up to 20 characters; the comparisons below match the text
  // without them.
  EXPECT_EQ(kvi_get_adj_alg_fmt().full(), "MPI_ISEND/IRECV     ");
  // Both 3 and -1 lie outside 0 to 2, so the default 0 is still in force afterwards.
  kvi_set_adj_alg(3);
  kvi_set_adj_alg(-1);
  EXPECT_EQ(kvi_get_adj_alg(), 0);
  kvi_set_adj_alg(1);
  EXPECT_EQ(kvi_get_adj_alg_fmt(), "MPI_A2AV");
  kvi_set_adj_alg(2);
  EXPECT_EQ(kvi_get_adj_alg_fmt(), "KVL_SND/RCV");
  // Puts the default algorithm back for whatever runs next in this process.
  kvi_set_adj_alg(0);
}

}  // namespace
