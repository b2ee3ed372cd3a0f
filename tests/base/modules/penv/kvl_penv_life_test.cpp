// Context life cycle: contexts built from the world, from a base context, from a
// communicator, by count and by rank list; the rank cache; the operators across processes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/penv/kvl_msg_queue.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "tests/base/modules/penv/penv_test_env.hpp"

namespace {

struct Info {
  int32_t iam, np;
  bool operator==(const Info&) const = default;
};
Info info(const kvl_ctxt_type& c) {
  Info r{-2, -2};
  kvl_info_mpik(c, r.iam, r.np);
  return r;
}

// True on every process when `local` is true on every process.
bool everywhere(bool local) {
  int v = local ? 1 : 0, all = 0;
  MPI_Allreduce(&v, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  return all == 1;
}

TEST(Context, WorldContextIsADuplicate) {
  const kvl_ctxt_type& w = penv_world();
  ASSERT_TRUE(w.has_handle());
  EXPECT_NE(*w.ctxt, MPI_COMM_WORLD);
  int result = 0;
  MPI_Comm_compare(*w.ctxt, MPI_COMM_WORLD, &result);
  EXPECT_EQ(result, MPI_CONGRUENT);
  int r = 0, n = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &r);
  MPI_Comm_size(MPI_COMM_WORLD, &n);
  EXPECT_EQ(info(w), (Info{r, n}));
  int64_t iam = 0, np = 0;
  kvl_info_epk(w, iam, np);
  EXPECT_EQ(iam, r);
  EXPECT_EQ(np, n);
  EXPECT_EQ(kvl_m_get_mpi_comm(w), *w.ctxt);
  EXPECT_EQ(kvl_m_get_mpi_comm(kvl_ctxt_type{}), MPI_COMM_NULL);
  EXPECT_EQ(kvl_m_get_mpi_rank(w, 3), 3);
}

// The integer form of a held handle is MPI's Fortran handle (MPI must be running for it).
TEST(Context, IntegerHandleOfAHeldCommunicator) {
  for (const MPI_Comm comm : {*penv_world().ctxt, MPI_COMM_NULL}) {
    kvl_ctxt_type c;
    c.ctxt = comm;
    int32_t ictxt = 0, info = -5;
    kvl_get_i_ctxt(c, ictxt, info);
    EXPECT_EQ(ictxt, static_cast<int32_t>(MPI_Comm_c2f(comm)));
    EXPECT_EQ(info, 0);
  }
}

TEST(Context, DatatypesSizesAndOperatorsAreSet) {
  EXPECT_EQ(kvl_mpi_ipk_, MPI_INT32_T);
  EXPECT_EQ(kvl_mpi_lpk_, MPI_INT64_T);
  EXPECT_EQ(kvl_mpi_i2pk_, MPI_INT16_T);
  EXPECT_EQ(kvl_mpi_mpk_, MPI_INT32_T);
  EXPECT_EQ(kvl_mpi_epk_, MPI_INT64_T);
  EXPECT_EQ(kvl_mpi_r_spk_, MPI_FLOAT);
  EXPECT_EQ(kvl_mpi_r_dpk_, MPI_DOUBLE);
  EXPECT_EQ(kvl_mpi_c_spk_, MPI_C_FLOAT_COMPLEX);
  EXPECT_EQ(kvl_mpi_c_dpk_, MPI_C_DOUBLE_COMPLEX);
  const int64_t sizes[] = {kvl_sizeof_sp, kvl_sizeof_dp, kvl_sizeof_i2p, kvl_sizeof_mp,
                           kvl_sizeof_ip, kvl_sizeof_lp, kvl_sizeof_ep};
  EXPECT_EQ(std::vector<int64_t>(std::begin(sizes), std::end(sizes)), (std::vector<int64_t>{4, 8, 2, 4, 4, 8, 8}));
  const MPI_Op ops[] = {mpi_i2amx_op, mpi_i2amn_op, mpi_mamx_op,  mpi_mamn_op, mpi_eamx_op, mpi_eamn_op,
                        mpi_samx_op,  mpi_samn_op,  mpi_damx_op,  mpi_damn_op, mpi_camx_op, mpi_camn_op,
                        mpi_zamx_op,  mpi_zamn_op,  mpi_snrm2_op, mpi_dnrm2_op};
  // A zero handle (an integer in MPICH, a pointer in OpenMPI) means "not created".
  for (MPI_Op op : ops) EXPECT_NE(op, MPI_Op{});
  EXPECT_EQ(mpi_iamx_op, MPI_Op{});
  EXPECT_EQ(mpi_iamn_op, MPI_Op{});
}

TEST(Context, OperatorsAreCreatedOnce) {
  const MPI_Op before = mpi_damx_op, last = mpi_dnrm2_op;
  kvl_ctxt_type c;
  kvl_init_mpik(c);
  EXPECT_EQ(mpi_damx_op, before);
  EXPECT_EQ(mpi_dnrm2_op, last);
  kvl_exit_mpik(c, false);
}

TEST(Context, SubContextOfTwo) {
  const int n = penv_size(), r = penv_rank();
  const int32_t want = n < 2 ? n : 2;
  kvl_ctxt_type sub;
  kvl_init_mpik(sub, {.np = want});
  ASSERT_TRUE(sub.has_handle());
  if (r < want) {
    EXPECT_EQ(info(sub), (Info{r, want}));
  } else {
    EXPECT_EQ(*sub.ctxt, MPI_COMM_NULL);
    EXPECT_EQ(info(sub), (Info{-1, -1}));
  }
  // Members synchronise; the others return at once and go on to the world barrier.
  kvl_barrier_mpik(sub);
  kvl_barrier_mpik(penv_world());
  kvl_exit_mpik(sub, false);
  ASSERT_TRUE(sub.has_handle());
  EXPECT_EQ(*sub.ctxt, MPI_COMM_NULL);
  EXPECT_EQ(info(sub), (Info{-1, -1}));
}

TEST(Context, RankListGivesTheNewOrder) {
  const int n = penv_size(), r = penv_rank();
  std::vector<int32_t> ids(n);
  for (int k = 0; k < n; ++k) ids[k] = n - 1 - k;
  ids.push_back(-7);  // elements after ids(np) are never looked at
  kvl_ctxt_type rev;
  kvl_init_mpik(rev, {.np = n, .basectxt = &penv_world(), .ids = ids});
  ASSERT_TRUE(rev.has_handle());
  EXPECT_EQ(info(rev), (Info{n - 1 - r, n}));
  kvl_exit_mpik(rev, false);
}

TEST(Context, BadCountsAndListsGiveNoContext) {
  const int n = penv_size();
  const std::vector<int32_t> short_list(n > 1 ? n - 1 : 0, 0);
  const std::vector<int32_t> minus_one(n, -1), too_high(n, n);
  std::vector<int32_t> repeated(n);
  std::iota(repeated.begin(), repeated.end(), 0);
  repeated.back() = 0;  // on one process the list is 0 alone, which is fine
  struct Case {
    const char* what;
    kvl_init_args args;
    std::vector<std::string> lines;
  };
  const std::vector<std::string> np_lines = {
      "KORVEL Error (2011) in subroutine: kvl_init",
      "Initialization error: not enough processes available in the parallel environment"};
  std::vector<Case> cases = {
      {"np 0", {.np = 0}, np_lines},
      {"np above the count", {.np = n + 1}, np_lines},
      {"too few ids", {.np = n, .ids = short_list}, {" Error in init: too few ids in input"}},
      {"id -1", {.np = n, .ids = minus_one}, {" Error in init: invalid rank in input"}},
      {"id equal to the count", {.np = n, .ids = too_high}, {" Error in init: invalid rank in input"}},
  };
  if (n > 1) cases.push_back({"repeated id", {.np = n, .ids = repeated}, {" Error in init: repeated rank in input"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvl_ctxt_type bad;
    bad.ctxt = MPI_COMM_WORLD;  // dropped, not freed
    ::testing::internal::CaptureStderr();
    kvl_init_mpik(bad, c.args);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(bad.has_handle());
    for (const std::string& line : c.lines) EXPECT_NE(err.find(line + "\n"), std::string::npos) << err;
    EXPECT_EQ(info(bad), (Info{-1, -1}));
  }
}

TEST(Context, ABadListOnOneProcessDoesNotHangTheOthers) {
  const int n = penv_size(), r = penv_rank();
  struct Case {
    int32_t first;  // ids(1) on the last process
    const char* text;
  };
  std::vector<Case> cases = {{n, "invalid rank"}};
  if (n > 1) cases.push_back({n - 1, "repeated rank"});
  for (const Case& bad : cases) {
    SCOPED_TRACE(bad.text);
    std::vector<int32_t> ids(n);
    std::iota(ids.begin(), ids.end(), 0);
    if (r == n - 1) ids[0] = bad.first;  // only the last process holds a bad list
    kvl_ctxt_type c;
    ::testing::internal::CaptureStderr();
    kvl_init_mpik(c, {.np = n, .ids = ids});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(everywhere(!c.has_handle()));
    EXPECT_EQ(err.find(bad.text) != std::string::npos, r == n - 1) << err;
  }
}

TEST(Context, BaseContextAndExternalCommunicator) {
  kvl_ctxt_type none, from_none;
  kvl_init_mpik(from_none, {.basectxt = &none});  // no handle: built from MPI_COMM_WORLD
  EXPECT_EQ(info(from_none), (Info{penv_rank(), penv_size()}));
  kvl_exit_mpik(from_none, false);

  kvl_ctxt_type null_base, from_null;
  null_base.ctxt = MPI_COMM_NULL;
  kvl_init_mpik(from_null, {.basectxt = &null_base});
  ASSERT_TRUE(from_null.has_handle());
  EXPECT_EQ(*from_null.ctxt, MPI_COMM_NULL);
  kvl_barrier_mpik(from_null);

  kvl_ctxt_type self;
  kvl_init_mpik(self, {.extcomm = MPI_COMM_SELF});
  EXPECT_EQ(info(self), (Info{0, 1}));
  kvl_exit_mpik(self, false);
}

TEST(Context, NoStaleRankAfterAFree) {
  // MPI may give a freed communicator's handle value to the next one; the cached answer for
  // the freed one must not be used for it.
  for (int round = 0; round < 3; ++round) {
    kvl_ctxt_type all;
    kvl_init_mpik(all);
    EXPECT_EQ(info(all), (Info{penv_rank(), penv_size()}));
    kvl_exit_mpik(all, false);
    kvl_ctxt_type one;
    kvl_init_mpik(one, {.np = 1});
    const Info want = penv_rank() == 0 ? Info{0, 1} : Info{-1, -1};
    EXPECT_EQ(info(one), want);
    EXPECT_EQ(info(kvl_ctxt_type{}), (Info{-1, -1}));
    EXPECT_EQ(info(one), want);
    kvl_exit_mpik(one, false);
  }
}

TEST(Context, ExitOfOneContextWaitsOnlyForItsSends) {
  kvl_ctxt_type a, b;
  kvl_init_mpik(a);
  kvl_init_mpik(b);
  // Nodes with no request in flight, labelled by their context.
  kvl_buffer_queue q;
  for (const kvl_ctxt_type* c : {&a, &b, &a}) {
    auto* n = new kvl_buffer_node;
    n->ctxt = *c;
    kvl_insert_node(q, n);
  }
  auto* none = new kvl_buffer_node;
  kvl_insert_node(q, none);
  kvl_close_context(q, a);
  ASSERT_NE(q.head, nullptr);
  EXPECT_TRUE(kvl_cmp_ctxt(q.head->ctxt, b));
  EXPECT_EQ(q.head->next, none);
  kvl_close_context(q, kvl_ctxt_type{});  // matches only the node holding no handle
  EXPECT_EQ(q.head, q.tail);
  EXPECT_TRUE(kvl_cmp_ctxt(q.head->ctxt, b));
  kvl_close_all_context(q);
  EXPECT_EQ(q.head, nullptr);
  EXPECT_EQ(q.tail, nullptr);
  kvl_exit_mpik(a, false);
  kvl_exit_mpik(b, false);
}

// The operators give every process the same result, whatever order MPI combines in.
TEST(Operators, AllProcessesAgreeOnTiesAndNan) {
  const int r = penv_rank(), n = penv_size();
  const MPI_Comm comm = *penv_world().ctxt;
  double x[3] = {r % 2 ? -3.0 : 3.0, r == n - 1 ? std::numeric_limits<double>::quiet_NaN() : 1.0,
                 r % 2 ? 2.0 : -2.0};
  MPI_Allreduce(MPI_IN_PLACE, x, 3, kvl_mpi_r_dpk_, mpi_damx_op, comm);
  EXPECT_EQ(x[0], 3.0);
  EXPECT_TRUE(std::isnan(x[1]));
  EXPECT_EQ(x[2], n > 1 ? 2.0 : -2.0);

  int64_t e[2] = {r % 2 ? -5 : 5, -(r + 1)};
  MPI_Allreduce(MPI_IN_PLACE, e, 2, kvl_mpi_epk_, mpi_eamn_op, comm);
  EXPECT_EQ(e[0], 5);
  EXPECT_EQ(e[1], -1);

  double part = r + 1.0;  // partial norms 1, 2, ..., n
  MPI_Allreduce(MPI_IN_PLACE, &part, 1, kvl_mpi_r_dpk_, mpi_dnrm2_op, comm);
  EXPECT_NEAR(part, std::sqrt(n * (n + 1.0) * (2 * n + 1.0) / 6.0), 1e-14 * n);
}

}  // namespace
