// Format conversions of the sparse matrix containers over the eight members: the class a name
// or mold selects, the refusals per width, the default target, split containers, failing
// fills, the policy entries are merged by, cscnv_base, and the transfers with a storage object.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "tests/base/modules/serial/spmat_test_support.hpp"

namespace {

using namespace spmat_test;

// Checks how sparse containers change their storage format, by copy or in place, and how they
// exchange contents with a bare storage object. Tests typically build a COO matrix, select a
// target by name or by mold, and compare the class, the entries, the assembly state and the policy
// for duplicates of the result. Two typed suites share the helpers: one runs over all the members,
// the other over those with 4-byte indices, whose containers carry extra blocks. Forced failures
// use the test format's fail table or the allocation fault; error records come back newest first
// and are removed when read.
template <class M>
struct SpmatConv : SpmatTest {};
TYPED_TEST_SUITE(SpmatConv, Members);

template <class M>
struct SpmatConv4 : SpmatTest {};
TYPED_TEST_SUITE(SpmatConv4, NarrowMembers);

// The cast is unchecked, so the holder must contain a COO object when this is called.
template <class M>
const typename M::coo& as_coo(const typename M::holder& p) {
  return static_cast<const typename M::coo&>(*p);
}

// Without duplicates and already in row order, so that a conversion changes neither the number nor
// the order of the entries. Kept with 8-byte indices; sample_of converts it to the index type of
// the member.
const Entries<int64_t> sample{{1, 2, 1.0}, {2, 1, 2.0}, {3, 3, 3.0}};
template <class I>
Entries<I> sample_of() {
  Entries<I> e;
  for (const auto& t : sample) e.push_back({static_cast<I>(t.i), static_cast<I>(t.j), t.v});
  return e;
}

TYPED_TEST(SpmatConv, NamesAreUpperCasedAndTrailingBlanksIgnored) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  struct row {
    std::string_view type;
    const std::type_info& want;
  };
  const row rows[] = {{"csr", typeid(kvl::csr_class<V, I>)},
                      {"Csr", typeid(kvl::csr_class<V, I>)},
                      {"CSR  ", typeid(kvl::csr_class<V, I>)},
                      {"cOo", typeid(typename M::coo)},
                      {"Csc", typeid(kvl::csc_class<V, I>)}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.type));
    // Fresh containers for every name, so that no conversion starts from the result of an earlier
    // one.
    typename M::mat a, b;
    build(a, 3, 3, sample_of<I>());
    int32_t info = -1;
    a.cscnv_np(b, info, r.type);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(class_of(b.a), r.want);
    EXPECT_TRUE(b.is_asb());
    EXPECT_EQ(entries_of(*b.a), sample_of<I>());
    // The copy above has left a as built, so this still converts from the original storage.
    a.cscnv_ip(info, r.type);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(class_of(a.a), r.want);
    EXPECT_EQ(entries_of(*a.a), sample_of<I>());
    if constexpr (has_csr<M>) {
      if (r.want == typeid(kvl::csr_class<V, I>)) {
        EXPECT_EQ(a.get_fmt(), "CSR  ");
      }
    }
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TYPED_TEST(SpmatConv, UnknownNamesAndTypeWithMoldAreRefused) {
  using M = TypeParam;
  using I = typename M::index;
  // ECSR is refused although the test format's mold route can select classes beyond the named
  // ones, and the leading blank in " CSR" counts, unlike trailing ones.
  for (std::string_view type : {"ECSR", " CSR", ""}) {
    SCOPED_TRACE("\"" + std::string(type) + "\"");
    for (bool in_place : {true, false}) {
      typename M::mat a, b;
      build(a, 3, 3, sample_of<I>());
      // b holds a matrix beforehand, to show below that the copying form releases it even when the
      // name is refused.
      build(b, 2, 2, {{1, 1, 1.0}});
      const auto* before = a.a.get();
      int32_t info = -1;
      const std::string name = in_place ? "cscnv_ip" : "cscnv";
      if (in_place)
        a.cscnv_ip(info, type);
      else
        a.cscnv_np(b, info, type);
      const auto r = kvl_test::pop_error_records();
      // With 4-byte indices the refusal is reported twice: the unknown name first, then a general
      // record on top that names the step mv_from, whose code ends up in info. With 8-byte indices
      // there is the one record and info has its code.
      if constexpr (M::narrow) {
        EXPECT_EQ(info, kvl_err_from_subroutine_);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].code, kvl_err_from_subroutine_);
        EXPECT_EQ(r[0].name, name);
        EXPECT_EQ(r[0].text, "mv_from");
      } else {
        EXPECT_EQ(info, kvl_err_format_unknown_);
        ASSERT_EQ(r.size(), 1u);
      }
      // The oldest record is the refusal itself, the same for both widths. Its text is the name as
      // the caller gave it, neither upper-cased nor trimmed.
      EXPECT_EQ(r.back().code, kvl_err_format_unknown_);
      EXPECT_EQ(r.back().name, name);
      EXPECT_EQ(r.back().text, type);
      EXPECT_EQ(a.a.get(), before);
      if (!in_place) {
        EXPECT_FALSE(b.a);
      }
    }
  }
  {
    SCOPED_TRACE("the message");
    typename M::mat a, b;
    build(a, 3, 3, sample_of<I>());
    // These two settings make the error appear as text on the error stream, where stderr_of
    // catches it.
    kvl_set_erraction(kvl_act_print_);
    kvl_set_errverbosity(2);
    int32_t info = -1;
    const std::string err = kvl_test::stderr_of([&] { a.cscnv_ip(info, "ECSR"); });
    // The message shows just three characters of the name, ECS for ECSR, while the record checked
    // above keeps it whole.
    EXPECT_NE(err.find("KORVEL Error (136) in subroutine: cscnv_ip\nFormat ECS is unknown\n"), std::string::npos)
        << err;
    // Undoes the print settings and drops the records, which the next block would otherwise find
    // on top of its own.
    kvl_test::reset_error_state();
  }
  const typename M::tfmt model;
  {
    SCOPED_TRACE("type and mold, copy");
    typename M::mat a, b;
    build(a, 3, 3, sample_of<I>());
    build(b, 2, 2, {{1, 1, 1.0}});
    int32_t info = -1;
    // The one record shows that giving both arguments is refused before the name is looked up: no
    // complaint about an unknown name joins it.
    a.cscnv_np(b, info, "TFMT", &model);
    EXPECT_EQ(info, kvl_err_many_optional_arg_);
    const auto r = kvl_test::pop_error_records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, kvl_err_many_optional_arg_);
    EXPECT_EQ(r[0].name, "cscnv");
    EXPECT_EQ(r[0].text, "TYPE, MOLD");
    // The destination is released before the arguments are checked, so b ends empty here as well.
    EXPECT_FALSE(b.a);
  }
  {
    SCOPED_TRACE("type and mold, in place");
    typename M::mat a;
    build(a, 3, 3, sample_of<I>());
    int32_t info = -1;
    // Here the name is a valid one, and the call is still refused because a mold comes with it.
    a.cscnv_ip(info, "COO", &model, kvl_dupl_ovwrt_);
    EXPECT_EQ(info, kvl_err_many_optional_arg_);
    EXPECT_EQ(records(), (Records{{kvl_err_many_optional_arg_, "cscnv_ip"}}));
    // The policy is stored before the refusal: a keeps its object and class but has the new
    // policy.
    EXPECT_EQ(a.get_dupl(), kvl_dupl_ovwrt_);
    EXPECT_EQ(class_of(a.a), typeid(typename M::coo));
  }
}

TYPED_TEST(SpmatConv, WithoutTypeOrMoldFourBytesGoToCsrEightBytesToTheDefault) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  // Makes the default differ from CSR, so that the two rules give different classes: 4-byte
  // members ignore the default, 8-byte members follow it.
  kvl::mat_defaults<V, I>::set(typename M::tfmt());
  const std::type_info& want = M::narrow ? typeid(kvl::csr_class<V, I>) : typeid(typename M::tfmt);
  typename M::mat a, b;
  build(a, 3, 3, sample_of<I>());
  int32_t info = -1;
  a.cscnv_np(b, info, std::nullopt, nullptr, /*upd=*/1);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(class_of(b.a), want);
  a.cscnv_ip(info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(class_of(a.a), want);
  EXPECT_EQ(entries_of(*a.a), sample_of<I>());
}

TYPED_TEST(SpmatConv, OnlyTheMoldsClassCounts) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  // The mold has its own size and entries, none of them in the sample, so anything copied from it
  // beyond its class would show in b.
  const auto model = tfmt_of<V, I>(5, 5, {{5, 5, 9.0}, {4, 1, 8.0}});
  typename M::mat a, b;
  build(a, 3, 3, sample_of<I>());
  int32_t info = -1;
  a.cscnv_np(b, info, std::nullopt, model.get());
  EXPECT_EQ(info, 0);
  ASSERT_EQ(class_of(b.a), typeid(typename M::tfmt));
  EXPECT_EQ(entries_of(*b.a), sample_of<I>());
  EXPECT_EQ(b.get_nrows(), I(3));
  // The mold itself must come out unchanged; its entries are listed here in row order.
  EXPECT_EQ(entries_of(*model), (Entries<I>{{4, 1, 8.0}, {5, 5, 9.0}}));
}

// The same format still gives a new object; a move hands the arrays over.
TYPED_TEST(SpmatConv, InPlaceCooToCooKeepsTheArrays) {
  using M = TypeParam;
  using I = typename M::index;
  typename M::mat a;
  build(a, 3, 3, sample_of<I>(), I(3));
  // Only the address is used later. The comparison relies on the old object still existing when
  // the new one is made, as otherwise the allocator could hand out the same address again.
  const auto* obj = a.a.get();
  const auto& c = as_coo<M>(a.a);
  // Taken now because the conversion replaces the object c refers to; c is not read afterwards.
  const auto *ia = c.ia.data(), *ja = c.ja.data();
  const auto* val = c.val.data();
  int32_t info = -1;
  a.cscnv_ip(info, "COO");
  EXPECT_EQ(info, 0);
  EXPECT_NE(a.a.get(), obj);
  const auto& d = as_coo<M>(a.a);
  // Equal addresses prove that the arrays were handed over, where a copy would have the same
  // entries at other places.
  EXPECT_EQ(d.ia.data(), ia);
  EXPECT_EQ(d.ja.data(), ja);
  EXPECT_EQ(d.val.data(), val);
  EXPECT_TRUE(a.is_asb());
  typename M::mat b;
  a.move_alloc(b, info);
  EXPECT_EQ(as_coo<M>(b.a).val.data(), val);
}

TYPED_TEST(SpmatConv4, SplitContainersConvertEveryBlock) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  const typename M::tfmt model;
  typename M::mat a;
  build(a, 3, 3, sample_of<I>());
  // The three blocks start differently: a built COO, an empty COO and a block already in the
  // target format, so the loops below cover both a change of class and none.
  a.ad = std::make_unique<typename M::coo>();
  static_cast<typename M::coo&>(*a.ad).allocate_mnnz(3, 3);
  a.and_ = tfmt_of<V, I>(3, 3, {{3, 1, 4.0}});
  a.and_->set_bld();
  {
    SCOPED_TRACE("copy: b's blocks that a lacks stay");
    typename M::mat b, c;
    c.a = std::make_unique<typename M::coo>();
    c.a->allocate_mnnz(2, 2);
    c.ad = std::make_unique<typename M::coo>();  // a copy of c has no and_
    b.and_ = std::make_unique<typename M::coo>();
    const auto* stale = b.and_.get();
    int32_t info = -1;
    // c lacks the third block, so this call has nothing to put in its place in b, and the old
    // object there must survive.
    c.cscnv_np(b, info, std::nullopt, &model);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(class_of(b.a), typeid(typename M::tfmt));
    EXPECT_EQ(class_of(b.ad), typeid(typename M::tfmt));
    EXPECT_EQ(b.and_.get(), stale);
    // a has all three blocks, so now the old object in b is replaced too.
    a.cscnv_np(b, info, std::nullopt, &model);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(class_of(b.and_), typeid(typename M::tfmt));
    EXPECT_EQ(entries_of(*b.and_), (Entries<I>{{3, 1, 4.0}}));
    EXPECT_TRUE(b.is_asb());
    EXPECT_TRUE(b.and_->is_bld());  // blocks keep the state of their sources
  }
  {
    SCOPED_TRACE("in place");
    int32_t info = -1;
    a.cscnv_ip(info, std::nullopt, &model);
    EXPECT_EQ(info, 0);
    for (const auto* p : {&a.a, &a.ad, &a.and_}) {
      EXPECT_EQ(class_of(*p), typeid(typename M::tfmt));
    }
    EXPECT_EQ(entries_of(*a.a), sample_of<I>());
  }
  {
    SCOPED_TRACE("a failing block leaves the later ones");
    typename M::mat c;
    c.a = tfmt_of<V, I>(3, 3, sample_of<I>());
    // Puts c in the build state, so that the check after the failure can tell whether the final
    // assembly was skipped.
    c.a->set_bld();
    c.ad = std::make_unique<typename M::coo>();
    c.ad->allocate_mnnz(3, 3);
    c.and_ = std::make_unique<typename M::coo>();
    c.and_->allocate_mnnz(3, 3);
    const auto *a0 = c.a.get(), *ad = c.ad.get(), *od = c.and_.get();
    // Fails a move out of COO. The first block is already TFMT and does not use that step, the
    // second does and fails, and the third is not reached.
    kvl_test::fmt_control().fail["mv_from_coo"] = kvl_err_alloc_dealloc_;
    int32_t info = -1;
    c.cscnv_ip(info, std::nullopt, &model);
    EXPECT_EQ(info, kvl_err_from_subroutine_);
    // The first block was converted before the failure and is not rolled back, so the container
    // ends with a new first object and two old ones.
    EXPECT_NE(c.a.get(), a0);  // TFMT to TFMT took no COO step
    EXPECT_EQ(c.ad.get(), ad);
    EXPECT_EQ(c.and_.get(), od);
    EXPECT_TRUE(c.is_bld());  // neither trimmed nor assembled
    // Newest first: two general records of cscnv_ip on top, and at the bottom the cause reported
    // by the format.
    EXPECT_EQ(records(), (Records{{kvl_err_from_subroutine_, "cscnv_ip"},
                                  {kvl_err_from_subroutine_, "cscnv_ip"},
                                  {kvl_err_alloc_dealloc_, "tfmt_mv_from_coo"}}));
  }
}

TYPED_TEST(SpmatConv, AFailingFillLeavesTheDestinationAsItWas) {
  using M = TypeParam;
  using I = typename M::index;
  const typename M::tfmt model;
  {
    SCOPED_TRACE("copy");
    typename M::mat a, b;
    build(a, 3, 3, sample_of<I>());
    build(b, 2, 2, {{1, 1, 1.0}});
    // The copying form fills the target through cp_from_coo, the in-place form below through
    // mv_from_coo, so each needs its own entry in the fail table.
    kvl_test::fmt_control().fail["cp_from_coo"] = kvl_err_alloc_dealloc_;
    int32_t info = -1;
    a.cscnv_np(b, info, std::nullopt, &model);
    EXPECT_EQ(info, kvl_err_from_subroutine_);
    EXPECT_FALSE(b.a);  // released before the conversion
    const auto r = kvl_test::pop_error_records();
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0].name, "cscnv");
    EXPECT_EQ(r[0].text, "mv_from");
    EXPECT_EQ(r.back().name, "tfmt_cp_from_coo");
    EXPECT_EQ(r.size(), M::narrow ? 4u : 3u);  // the fill's own 4010 below the worker's
  }
  {
    SCOPED_TRACE("in place");
    typename M::mat a;
    build(a, 3, 3, sample_of<I>());
    const auto* before = a.a.get();
    kvl_test::fmt_control().fail["mv_from_coo"] = kvl_err_alloc_dealloc_;
    int32_t info = -1;
    a.cscnv_ip(info, std::nullopt, &model);
    EXPECT_EQ(info, kvl_err_from_subroutine_);
    EXPECT_EQ(a.a.get(), before);
    // A failed move must not have taken the arrays: the entries are still in the old object, in
    // their stored order.
    EXPECT_EQ(stored(as_coo<M>(a.a)), sample_of<I>());
    const auto r = kvl_test::pop_error_records();
    EXPECT_EQ(r.front().text, "mv_from");
    EXPECT_EQ(r.back().name, "tfmt_mv_from_coo");
  }
}

// A build-state COO holding (1,1,2) and (1,1,5): the conversions merge by dupl, else by add.
TYPED_TEST(SpmatConv, TheFillMergesByTheGivenPolicyElseByAdd) {
  using M = TypeParam;
  using I = typename M::index;
  const typename M::tfmt model;
  // want is the merged value of 2 and 5, policy the one the result must report.
  struct row {
    std::optional<int32_t> source_policy, dupl;
    double want;
    int32_t policy;
  };
  // The first row passes overwriting, so the later 5 wins. In the second the source itself is set
  // to overwrite but nothing is passed, and the result is 2 + 5 = 7: the policy of the source is
  // not consulted.
  const row rows[] = {{std::nullopt, kvl_dupl_ovwrt_, 5.0, kvl_dupl_ovwrt_},
                      {kvl_dupl_ovwrt_, std::nullopt, 7.0, kvl_dupl_add_}};
  for (const auto& r : rows)
    for (bool to_tfmt : {false, true})
      for (bool in_place : {false, true}) {
        SCOPED_TRACE(std::string(in_place ? "cscnv_ip" : "cscnv_np") + (to_tfmt ? " TFMT" : " COO") +
                     (r.dupl ? " dupl 1" : " policy 1"));
        typename M::mat a, b;
        build(a, 2, 2, {{1, 1, 2.0}, {1, 1, 5.0}});
        if (r.source_policy) a.set_dupl(*r.source_policy);
        // Either the name or the mold is given, not both, since the two together are refused.
        const std::optional<std::string_view> type = to_tfmt ? std::nullopt : std::optional<std::string_view>("COO");
        const typename M::object* mold = to_tfmt ? &model : nullptr;
        int32_t info = -1;
        if (in_place)
          a.cscnv_ip(info, type, mold, r.dupl);
        else
          a.cscnv_np(b, info, type, mold, std::nullopt, r.dupl);
        ASSERT_EQ(info, 0);
        const auto& out = in_place ? a : b;
        EXPECT_EQ(entries_of(*out.a), (Entries<I>{{1, 1, r.want}}));
        EXPECT_EQ(out.get_dupl(), r.policy);
        // The source of a copy still has both entries: merging takes place in the result alone.
        if (!in_place) {  // the source is unchanged
          EXPECT_EQ(stored(as_coo<M>(a.a)).size(), 2u);
        }
      }
  for (int32_t dupl : {kvl_dupl_ovwrt_, kvl_dupl_add_}) {
    SCOPED_TRACE("cscnv_base, dupl " + std::to_string(dupl));
    typename M::mat a;
    build(a, 2, 2, {{1, 1, 2.0}, {1, 1, 5.0}});
    // An object with another size and entry, so that anything left over from before would show in
    // the result.
    auto b = tfmt_of<typename M::value, I>(3, 3, {{3, 3, 1.0}});
    int32_t info = -1;
    // The target class is that of the object passed in, so no name or mold is needed. The source
    // stays in the build state with its duplicates, while the object is assembled.
    a.cscnv_base(*b, info, dupl);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(class_of(b), typeid(typename M::tfmt));
    EXPECT_EQ(entries_of(*b), (Entries<I>{{1, 1, dupl == kvl_dupl_ovwrt_ ? 5.0 : 7.0}}));
    EXPECT_TRUE(b->is_asb());
    EXPECT_EQ(stored(as_coo<M>(a.a)), (Entries<I>{{1, 1, 2.0}, {1, 1, 5.0}}));
    EXPECT_TRUE(a.is_bld());
  }
}

TYPED_TEST(SpmatConv, TransfersWithAStorageObject) {
  using M = TypeParam;
  using V = typename M::value;
  using I = typename M::index;
  {
    SCOPED_TRACE("mv_from_b of COO");
    typename M::mat c;
    typename M::mat src;
    build(src, 3, 3, sample_of<I>());
    int32_t info = -1;
    src.cscnv_ip(info, "COO");
    c.mv_from_b(*src.a);
    EXPECT_EQ(c.get_fmt(), "COO  ");
    EXPECT_EQ(entries_of(*c.a), sample_of<I>());
    // The move empties the source object without destroying it: the container src still owns it,
    // in the null state and with no entries.
    EXPECT_TRUE(src.a->is_null());
    EXPECT_EQ(src.a->get_nzeros(), I(0));
  }
  {
    SCOPED_TRACE("cp_from_b releases the blocks");
    typename M::mat c;
    build(c, 2, 2, {{1, 1, 1.0}});
    // Only the 4-byte containers have these blocks and the remote-build flag. Left in place, they
    // would belong to the old matrix and not to the one copied in.
    if constexpr (M::narrow) {
      c.ad = std::make_unique<typename M::coo>();
      c.and_ = std::make_unique<typename M::coo>();
      c.rmta = std::make_unique<typename M::mat::remote_coo>();
      c.set_remote_build();
    }
    const auto b = tfmt_of<V, I>(3, 3, sample_of<I>());
    c.cp_from_b(*b);
    EXPECT_EQ(class_of(c.a), typeid(typename M::tfmt));
    EXPECT_EQ(entries_of(*c.a), sample_of<I>());
    EXPECT_EQ(entries_of(*b), sample_of<I>());
    if constexpr (M::narrow) {
      EXPECT_FALSE(c.ad || c.and_ || c.rmta);
      EXPECT_FALSE(c.is_remote_build());
    }
  }
  {
    SCOPED_TRACE("mv_to_b and cp_to_b");
    typename M::mat c;
    build(c, 3, 3, sample_of<I>());
    auto b = tfmt_of<V, I>(1, 1, {});
    c.cp_to_b(*b);
    EXPECT_EQ(entries_of(*b), sample_of<I>());
    EXPECT_EQ(stored(as_coo<M>(c.a)), sample_of<I>());
    // b is already filled by the copy above, so the move also has to replace earlier contents.
    c.mv_to_b(*b);
    EXPECT_EQ(entries_of(*b), sample_of<I>());
    // The object stays with c after the move, in the null state; the assertion guards the
    // dereference that follows.
    ASSERT_TRUE(c.a);
    EXPECT_TRUE(c.a->is_null());
    EXPECT_EQ(c.get_nzeros(), I(0));
    // An empty container has nothing to hand over. Both forms then put the target in the null
    // state instead of keeping its old matrix, which is why b is refilled between the two calls.
    typename M::mat none;
    none.cp_to_b(*b);
    EXPECT_TRUE(b->is_null());
    b = tfmt_of<V, I>(3, 3, sample_of<I>());
    none.mv_to_b(*b);
    EXPECT_TRUE(b->is_null());
  }
  // Checked before the forced failures start, as the ones below add records of their own.
  EXPECT_EQ(kvl_get_numerr(), 0);
  {
    SCOPED_TRACE("a failing move keeps b's entries");
    typename M::mat c;
    const auto b = tfmt_of<V, I>(3, 3, sample_of<I>());
    kvl_test::fmt_control().fail["TFMT.mv_from_fmt"] = kvl_err_alloc_dealloc_;
    c.mv_from_b(*b);
    // The object made for the move is discarded when the fill fails, so c stays empty and b keeps
    // its three entries.
    EXPECT_FALSE(c.a);
    EXPECT_EQ(static_cast<const typename M::tfmt&>(*b).entries().size(), 3u);
    EXPECT_EQ(records(), (Records{{kvl_err_alloc_dealloc_, "tfmt_mv_from_fmt"}}));
    kvl_test::fmt_control().fail.clear();
  }
  {
    SCOPED_TRACE("no new object");
    typename M::mat c;
    const auto b = tfmt_of<V, I>(3, 3, sample_of<I>());
    // Here the failure comes earlier, at the new object itself, so the record bears the name of
    // the container operation and not that of the format. The fault is armed again for the copy.
    kvl::alloc_fault::arm(0);
    c.mv_from_b(*b);
    EXPECT_EQ(records(), (Records{{kvl_err_alloc_dealloc_, "mv_from"}}));
    EXPECT_EQ(static_cast<const typename M::tfmt&>(*b).entries().size(), 3u);
    kvl::alloc_fault::arm(0);
    c.cp_from_b(*b);
    EXPECT_EQ(records(), (Records{{kvl_err_alloc_dealloc_, "cp_from"}}));
    EXPECT_FALSE(c.a);
  }
}

}  // namespace
