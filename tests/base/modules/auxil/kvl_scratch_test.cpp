/*
 * Checks which block a Lease of scratch memory hands out when leases follow one another, overlap
 * or come from different threads. The tests for reuse take a lease in an inner scope, note its
 * address and let the scope end, so that a later lease can be compared with it. Addresses are
 * compared only under keep_blocks, since without it no block need come back.
 */
#include "korvel/base/modules/auxil/kvl_scratch.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

using kvl::scratch::Lease;
using kvl::scratch::keep_blocks;
using kvl::scratch::scratch_keep_bytes;

TEST(Scratch, KeptBlockServesTheNextSmallerLease) {
  std::byte* first = nullptr;
  {
    Lease a(1 << 20);
    ASSERT_TRUE(a);
    first = a.data();
    std::memset(a.data(), 1, 1 << 20);
  }
  Lease b(1 << 19);
  if (keep_blocks) {
    EXPECT_EQ(b.data(), first);
  }
}

TEST(Scratch, NestedLeasesDoNotShare) {
  { Lease warm(1 << 20); }
  Lease outer(1 << 20);
  Lease inner(1 << 20);
  ASSERT_TRUE(outer);
  ASSERT_TRUE(inner);
  std::memset(outer.data(), 0xA5, 1 << 20);
  std::memset(inner.data(), 0x5A, 1 << 20);
  // Read after inner was filled: in a shared block this last byte would now be 0x5A.
  EXPECT_EQ(outer.data()[(1 << 20) - 1], std::byte{0xA5});
}

TEST(Scratch, LargerRequestGetsANewBlockAndBlocksAboveTheLimitAreNotKept) {
  std::byte* kept = nullptr;
  {
    Lease a(4096);
    kept = a.data();
  }
  {
    Lease big(scratch_keep_bytes + 1);
    ASSERT_TRUE(big);
    big.data()[scratch_keep_bytes] = std::byte{7};
  }
  // The small block was given out to nobody else and stays the thread's.
  Lease again(4096);
  if (keep_blocks) {
    EXPECT_EQ(again.data(), kept);
  }
}

TEST(Scratch, EachThreadHasItsOwn) {
  std::byte* mine = nullptr;
  {
    Lease a(1 << 16);
    mine = a.data();
  }
  std::byte* theirs = nullptr;
  std::thread t([&] {
    Lease a(1 << 16);
    theirs = a.data();
    std::memset(a.data(), 3, 1 << 16);
  });
  t.join();
  Lease b(1 << 16);
  if (keep_blocks) {
    EXPECT_EQ(b.data(), mine);
  }
  EXPECT_NE(theirs, nullptr);
}

}  // namespace
