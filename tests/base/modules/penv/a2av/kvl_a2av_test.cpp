// All-to-all-v exchanges, plain and triad, for every value type and both index widths, on
// a context built once for the whole program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/penv/kvl_a2av.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"

namespace {

// The main of the program starts and finalises MPI; the context lives from the first test
// to the last, and its end waits for whatever the plain exchanges left queued.
kvl_ctxt_type world;
int me = -1, nprocs = -1;

class WorldEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    kvl_init_mpik(world);
    int32_t iam = -1, np = -1;
    kvl_info_mpik(world, iam, np);
    me = iam;
    nprocs = np;
  }
  void TearDown() override { kvl_exit_mpik(world, false); }
};
[[maybe_unused]] const auto* const world_environment = ::testing::AddGlobalTestEnvironment(new WorldEnvironment);

// Counts and offsets of one process, one entry per process, with the array sizes they need.
struct Layout {
  std::vector<int32_t> sdsz, bsdindx, rvsz, brvindx;
  int64_t nsnd = 0, nrcv = 0;
};

// What process s sends to process r: some pairs send nothing, with a count of 0 or -1.
int32_t count(int s, int r) {
  const int32_t c = (s + 2 * r + 1) % 3;
  return (c == 0 && (s + r) % 2 == 1) ? -1 : c;
}

// Send blocks in rank order behind a gap of one; receive blocks in reverse rank order behind
// a gap of two, so that neither side's offsets follow from the other's. Empty blocks get
// offsets outside every array: they are not used.
Layout all_to_all(int np) {
  Layout l;
  l.sdsz.resize(np);
  l.bsdindx.resize(np);
  l.rvsz.resize(np);
  l.brvindx.resize(np);
  int64_t pos = 0;
  for (int r = 0; r < np; ++r) {
    l.sdsz[r] = count(me, r);
    l.bsdindx[r] = l.sdsz[r] > 0 ? static_cast<int32_t>(pos + 1) : -7;
    if (l.sdsz[r] > 0) pos += 1 + l.sdsz[r];
  }
  l.nsnd = pos + 2;
  pos = 0;
  for (int s = np - 1; s >= 0; --s) {
    l.rvsz[s] = count(s, me);
    l.brvindx[s] = l.rvsz[s] > 0 ? static_cast<int32_t>(pos + 2) : 1 << 30;
    if (l.rvsz[s] > 0) pos += 2 + l.rvsz[s];
  }
  l.nrcv = pos + 1;
  return l;
}

// Each process sends five elements from offset 0 to itself, into offsets 3 to 7 of ten.
Layout self_block(int np) {
  Layout l{std::vector<int32_t>(np, 0), std::vector<int32_t>(np, 0), std::vector<int32_t>(np, 0),
           std::vector<int32_t>(np, 0), 5, 10};
  l.sdsz[me] = l.rvsz[me] = 5;
  l.brvindx[me] = 3;
  return l;
}

// A value that tells array (0 values, 1 row indices, 2 column indices), sender, receiver
// and position apart.
template <class T>
T val(int array, int s, int r, int k) {
  return T(10000 * array + 1000 * s + 100 * r + k + 1);
}

template <class T, class I = void>
struct Kind {
  using value = T;
  static constexpr bool triad = !std::is_void_v<I>;
  using index = std::conditional_t<triad, I, int64_t>;
};
using Kinds = ::testing::Types<Kind<int32_t>, Kind<float>, Kind<double>, Kind<int64_t>, Kind<int32_t, int64_t>,
                               Kind<int32_t, int32_t>, Kind<float, int64_t>, Kind<float, int32_t>,
                               Kind<double, int64_t>, Kind<double, int32_t>, Kind<int64_t, int64_t>,
                               Kind<int64_t, int32_t>>;

// Send and receive arrays of one exchange; receive arrays start as -1 everywhere.
template <class K>
struct Buffers {
  using T = typename K::value;
  using I = typename K::index;
  std::vector<T> valsnd, valrcv;
  std::vector<I> iasnd, jasnd, iarcv, jarcv;

  explicit Buffers(const Layout& l)
      : valsnd(l.nsnd, T(0)), valrcv(l.nrcv, T(-1)), iasnd(l.nsnd, I(0)), jasnd(l.nsnd, I(0)),
        iarcv(l.nrcv, I(-1)), jarcv(l.nrcv, I(-1)) {
    for (size_t r = 0; r < l.sdsz.size(); ++r) {
      for (int k = 0; k < l.sdsz[r]; ++k) {
        const int64_t o = l.bsdindx[r] + k;
        valsnd[o] = val<T>(0, me, static_cast<int>(r), k);
        iasnd[o] = val<I>(1, me, static_cast<int>(r), k);
        jasnd[o] = val<I>(2, me, static_cast<int>(r), k);
      }
    }
  }

  // What the receive arrays hold after a correct exchange.
  static Buffers expected(const Layout& l) {
    Buffers e(Layout{{}, {}, {}, {}, 0, l.nrcv});
    for (size_t s = 0; s < l.rvsz.size(); ++s) {
      for (int k = 0; k < l.rvsz[s]; ++k) {
        const int64_t o = l.brvindx[s] + k;
        e.valrcv[o] = val<T>(0, static_cast<int>(s), me, k);
        e.iarcv[o] = val<I>(1, static_cast<int>(s), me, k);
        e.jarcv[o] = val<I>(2, static_cast<int>(s), me, k);
      }
    }
    return e;
  }

  void exchange(const Layout& l, const kvl_ctxt_type& ctxt, int32_t& info) {
    if constexpr (K::triad) {
      kvl_simple_triad_a2av<T, I>(valsnd, iasnd, jasnd, l.sdsz, l.bsdindx, valrcv, iarcv, jarcv, l.rvsz,
                                  l.brvindx, ctxt, info);
    } else {
      kvl_simple_a2av<T>(valsnd, l.sdsz, l.bsdindx, valrcv, l.rvsz, l.brvindx, ctxt, info);
    }
  }

  void expect_received(const Buffers& e) const {
    EXPECT_EQ(valrcv, e.valrcv);
    if constexpr (K::triad) {
      EXPECT_EQ(iarcv, e.iarcv);
      EXPECT_EQ(jarcv, e.jarcv);
    }
  }
};

// After every process has finished, no message of the context is left unreceived. The
// second barrier keeps the next exchange from starting before every process has looked.
bool nothing_in_flight() {
  kvl_barrier_mpik(world);
  int flag = 0;
  MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, kvl_m_get_mpi_comm(world), &flag, MPI_STATUS_IGNORE);
  kvl_barrier_mpik(world);
  return flag == 0;
}

template <class K>
struct A2av : ::testing::Test {};
TYPED_TEST_SUITE(A2av, Kinds);

// Each block lands where its receiver says; a successful call leaves info as it was.
TYPED_TEST(A2av, BlocksLandAtTheReceiversOffsets) {
  struct Case {
    const char* what;
    Layout (*layout)(int);
    int32_t info;
  };
  for (const Case& c : {Case{"own five elements into offsets 3 to 7", self_block, 7},
                        Case{"crossing blocks, gaps, pairs with counts 0 and -1", all_to_all, 0}}) {
    SCOPED_TRACE(c.what);
    const Layout l = c.layout(nprocs);
    Buffers<TypeParam> b(l);
    int32_t info = c.info;
    b.exchange(l, world, info);
    EXPECT_EQ(info, c.info);
    b.expect_received(Buffers<TypeParam>::expected(l));
    EXPECT_TRUE(nothing_in_flight());
  }
}

TYPED_TEST(A2av, ShortCountOrOffsetTableGives4001AndExchangesNothing) {
  kvl_set_erraction(kvl_act_ret_);
  kvl_clean_errstack();
  // Every process shortens the same table, so every process returns.
  for (auto table : {&Layout::sdsz, &Layout::bsdindx, &Layout::rvsz, &Layout::brvindx}) {
    Layout l = all_to_all(nprocs);
    (l.*table).pop_back();
    Buffers<TypeParam> b(l);
    int32_t info = 0;
    b.exchange(l, world, info);
    EXPECT_EQ(info, kvl_err_internal_error_);
    b.expect_received(Buffers<TypeParam>::expected(Layout{{}, {}, {}, {}, 0, l.nrcv}));
    EXPECT_EQ(kvl_get_numerr(), 0);
    EXPECT_TRUE(nothing_in_flight());
  }
  // An empty rvsz, as on a single process.
  Layout l = self_block(nprocs);
  l.rvsz.clear();
  Buffers<TypeParam> b(l);
  int32_t info = 0;
  b.exchange(l, world, info);
  EXPECT_EQ(info, kvl_err_internal_error_);
  EXPECT_TRUE(nothing_in_flight());
}

// Process 0 alone forms the context; the others are not members (process count -1) and
// call with empty tables.
TYPED_TEST(A2av, NonMembersExchangeNothing) {
  kvl_ctxt_type solo;
  kvl_init_mpik(solo, {.np = 1, .basectxt = &world});
  int32_t iam = -2, np = -2;
  kvl_info_mpik(solo, iam, np);
  const Layout l = me == 0 ? self_block(1) : Layout{{}, {}, {}, {}, 5, 10};
  if (me != 0) {
    EXPECT_EQ(np, -1);
  }
  Buffers<TypeParam> b(l);
  int32_t info = 7;
  b.exchange(l, solo, info);
  EXPECT_EQ(info, 7);
  b.expect_received(Buffers<TypeParam>::expected(me == 0 ? self_block(1) : l));
  kvl_exit_mpik(solo, false);
  EXPECT_TRUE(nothing_in_flight());
}

// The public names take the library's owned arrays and standard vectors alike.
TEST(A2avNames, LetteredFormsOnVectorsAndOwnedArrays) {
  const Layout l = self_block(nprocs);
  const std::vector<double> snd{1.5, 2.5, 3.5, 4.5, 5.5};
  std::vector<double> rcv(10, -1.0);
  int32_t info = 0;
  kvl_d_simple_a2av(snd, l.sdsz, l.bsdindx, rcv, l.rvsz, l.brvindx, world, info);
  EXPECT_EQ(rcv, (std::vector<double>{-1, -1, -1, 1.5, 2.5, 3.5, 4.5, 5.5, -1, -1}));

  kvl::Array1<int64_t> v, ia, ja, vr, iar, jar;
  for (auto* a : {&v, &ia, &ja}) {
    ASSERT_TRUE(a->allocate(5));
  }
  for (auto* a : {&vr, &iar, &jar}) {
    ASSERT_TRUE(a->allocate(10));
  }
  for (int64_t k = 0; k < 5; ++k) {
    v[k] = 10 + k;
    ia[k] = 20 + k;
    ja[k] = 30 + k;
  }
  for (auto* a : {&vr, &iar, &jar}) std::fill(a->begin(), a->end(), 0);
  kvl::Array1<int32_t> sdsz, bsdindx;
  ASSERT_TRUE(sdsz.allocate(nprocs) && bsdindx.allocate(nprocs));
  std::copy(l.sdsz.begin(), l.sdsz.end(), sdsz.begin());
  std::copy(l.bsdindx.begin(), l.bsdindx.end(), bsdindx.begin());
  kvl_e_e_simple_triad_a2av(v, ia, ja, sdsz, bsdindx, vr, iar, jar, l.rvsz, l.brvindx, world, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(vr[3], 10);
  EXPECT_EQ(iar[5], 22);
  EXPECT_EQ(jar[7], 34);
  EXPECT_EQ(jar[8], 0);
  EXPECT_TRUE(nothing_in_flight());
}

}  // namespace
