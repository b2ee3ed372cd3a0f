/*
 * Checks the open-addressing hash table that maps integer keys of 4 or 8 bytes to values. A key's
 * hash, masked by the table size, gives its first slot, and collisions step downwards by an odd
 * distance that depends on that slot. The size is a power of two above the key count, and the
 * table doubles when a new key would take the last free slot. Each call reports through info, and
 * the nsrch and nacc counters let the tests measure the probing. The first insertion fixes the key
 * width until the table is initialised again.
 */
#include "korvel/base/modules/desc/kvl_hash.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using kvl_test::stderr_of;

// The first keys from `from` on whose 8-byte hash lands in slot `slot` of a 65536-slot table.
std::vector<int64_t> keys_in_slot(int32_t slot, int n, int64_t from = 1) {
  // Scans upwards from `from`, so the keys are distinct and ascending. The mask 65535 matches only
  // the smallest table; after growth the same keys may start in other slots.
  std::vector<int64_t> r;
  for (int64_t k = from; static_cast<int>(r.size()) < n; ++k) {
    if ((kvl_c_hashval_64_32(k) & 65535) == slot) r.push_back(k);
  }
  return r;
}

TEST(HashValues, KnownValues) {
  // Four zero bytes give 5381 x 33^4 = 6381440901, which wraps modulo 2^32 to 2086473605.
  EXPECT_EQ(kvl_c_hashval_32(0), 2086473605);
  EXPECT_EQ(kvl_c_hashval_64_32(0), 2075347461);
  EXPECT_EQ(kvl_c_hashval_64_32(1), 1744117478);
  EXPECT_EQ(kvl_c_hashval_64_32(1) & 65535, 7910);
  // 4294967297 is 2^32 + 1, so it differs from 1 only in the upper four bytes; equal results mean
  // that those bytes do not affect the value.
  EXPECT_EQ(kvl_c_hashval_64_32(4294967297LL), kvl_c_hashval_64_32(1));
  // The 64-bit form does not wrap here: 5381 x 33^8 fits into 64 bits and is returned in full.
  EXPECT_EQ(kvl_c_hashval_64(0), 7567884774754821LL);
  // djb2 over the bytes, least significant first, wrapping.
  uint32_t h = 5381;
  for (uint32_t b : {0x78u, 0x56u, 0x34u, 0x12u}) h = h * 33u + b;
  // h is 2090881433 at this point, below 2^31, so the cast keeps its value. The loop below adds
  // four zero bytes for the upper half of the 8-byte key.
  EXPECT_EQ(kvl_c_hashval_32(0x12345678), static_cast<int32_t>(h));
  for (int k = 0; k < 4; ++k) h = h * 33u;
  EXPECT_EQ(kvl_c_hashval_64_32(0x12345678), static_cast<int32_t>(h & 0x7fffffffu));
  EXPECT_GE(kvl_c_hashval_64_32(-1), 0);
}

// The size must exceed the key count strictly, so at least one slot stays free: 65535 keys fit
// 65536 slots, while 65536 keys already need 131072. Empty slots read -1 as key and as value.
TEST(HashInit, SizesArePowersOfTwoAboveTheKeyCount) {
  struct Row {
    int64_t nv;
    int32_t hsize, nbits;
  };
  for (const Row& r : {Row{0, 65536, 16}, Row{1, 65536, 16}, Row{65535, 65536, 16}, Row{65536, 131072, 17},
                       Row{131071, 131072, 17}, Row{131072, 262144, 18}, Row{10'000'000, 16777216, 24}}) {
    SCOPED_TRACE(r.nv);
    kvl_hash_type h;
    int32_t info = -7;
    kvl_hash_init_ln(r.nv, h, info);
    EXPECT_EQ(info, hashok);
    EXPECT_EQ(h.hsize, r.hsize);
    EXPECT_EQ(h.nbits, r.nbits);
    EXPECT_EQ(h.hmask, r.hsize - 1);
    EXPECT_EQ(h.nk, 0);
    EXPECT_EQ(h.key_at(0), -1);
    EXPECT_EQ(h.val_at(r.hsize - 1), -1);
  }
}

TEST(HashSearch, InsertFindDuplicateAndAbsent) {
  kvl_hash_type h;
  int32_t info = 0;
  kvl_hash_init_n(10, h, info);
  int64_t val = 0;
  kvl_hash_lsearchinskey(42, val, 7, h, info);
  EXPECT_EQ(info, hashok);
  EXPECT_EQ(val, 7);
  // Inserting a known key does not overwrite it: val returns the stored 7 instead of the offered
  // 9, and nk stays 1.
  kvl_hash_lsearchinskey(42, val, 9, h, info);
  EXPECT_EQ(info, hashduplicate);
  EXPECT_EQ(val, 7);
  EXPECT_EQ(h.nk, 1);
  kvl_hash_lsearchkey(42, val, h, info);
  EXPECT_EQ(info, hashok);
  EXPECT_EQ(val, 7);
  const int64_t acc = h.nacc;
  kvl_hash_lsearchkey(43, val, h, info);
  EXPECT_EQ(info, hashnotfound);
  EXPECT_EQ(val, -1);
  EXPECT_EQ(h.nk, 1);
  // Insertions count as searches too: two inserting calls and two lookups.
  EXPECT_EQ(h.nsrch, 4);
  EXPECT_GT(h.nacc, acc);
}

TEST(HashSearch, ProbeSequenceFromSlotZeroStepsDownByOne) {
  const std::vector<int64_t> k = keys_in_slot(0, 3);
  kvl_hash_type h;
  int32_t info = 0;
  kvl_hash_init_n(0, h, info);
  int64_t val = 0;
  for (std::size_t i = 0; i < k.size(); ++i) kvl_hash_lsearchinskey(k[i], val, static_cast<int64_t>(i + 1), h, info);
  EXPECT_EQ(h.key_at(0), k[0]);
  EXPECT_EQ(h.key_at(65535), k[1]);
  EXPECT_EQ(h.key_at(65534), k[2]);
  EXPECT_EQ(h.val_at(65534), 3);
  // The search for the third examines three slots.
  const int64_t acc = h.nacc;
  kvl_hash_lsearchkey(k[2], val, h, info);
  EXPECT_EQ(h.nacc - acc, 3);
}

TEST(HashSearch, StepOfAnotherSlotIsOddComplement) {
  // Two keys in slot 7910: the second lands hd = (65536 - 7910) | 1 slots below, wrapped.
  const std::vector<int64_t> k = keys_in_slot(7910, 2);
  kvl_hash_type h;
  int32_t info = 0;
  kvl_hash_init_n(0, h, info);
  int64_t val = 0;
  kvl_hash_lsearchinskey(k[0], val, 1, h, info);
  kvl_hash_lsearchinskey(k[1], val, 2, h, info);
  // (65536 - 7910) | 1 = 57627, so the second key lands in 7910 - 57627 + 65536 = 15819. The step
  // must be odd: it then shares no factor with the power-of-two size, and a probe sequence reaches
  // every slot.
  const int32_t hd = (65536 - 7910) | 1;
  EXPECT_EQ(h.key_at(7910), k[0]);
  EXPECT_EQ(h.key_at(7910 - hd + 65536), k[1]);
}

TEST(HashSearch, KeysDifferingInHighBytesShareASlotAndStayApart) {
  kvl_hash_type h;
  int32_t info = 0;
  kvl_hash_init_n(0, h, info);
  int64_t val = 0;
  kvl_hash_lsearchinskey(1, val, 10, h, info);
  // Both keys hash to slot 7910, so they can be told apart only by comparing the whole stored key.
  kvl_hash_lsearchinskey(4294967297LL, val, 20, h, info);
  EXPECT_EQ(info, hashok);
  EXPECT_EQ(h.key_at(7910), 1);
  kvl_hash_lsearchkey(4294967297LL, val, h, info);
  EXPECT_EQ(val, 20);
  kvl_hash_lsearchkey(1, val, h, info);
  EXPECT_EQ(val, 10);
}

TEST(HashSearch, TableWithoutStorage) {
  kvl_hash_type h;
  int32_t info = -7;
  int64_t val = 5;
  // Without storage a lookup counts as a success that finds nothing (-1), whereas an insertion
  // fails and leaves val as it was.
  kvl_hash_lsearchkey(3, val, h, info);
  EXPECT_EQ(info, hashok);
  EXPECT_EQ(val, -1);
  val = 5;
  kvl_hash_lsearchinskey(3, val, 1, h, info);
  EXPECT_EQ(info, hashoutofmemory);
  EXPECT_EQ(val, 5);
}

// Fills a 65536-slot table to hsize - 1 keys: the last insertion before growth leaves one
// free slot; the next new key finds it, doubles the table and keeps every value.
template <class K>
void fill_and_grow() {
  kvl_hash_type h;
  int32_t info = 0;
  if constexpr (sizeof(K) == 8) {
    kvl_hash_init_ln(0, h, info);
  } else {
    kvl_hash_init_n(0, h, info);
  }
  // Distinct for each i and small enough for 4 bytes: the largest, for i = 65536, is 196609.
  auto key = [](int32_t i) { return static_cast<K>(3 * i + 1); };
  auto ins = [&](K k, K v, K& val) {
    if constexpr (sizeof(K) == 8) {
      kvl_hash_lsearchinskey(k, val, v, h, info);
    } else {
      kvl_hash_isearchinskey(k, val, v, h, info);
    }
  };
  K val = 0;
  for (int32_t i = 1; i <= 65535; ++i) {
    ins(key(i), static_cast<K>(i), val);
    ASSERT_EQ(info, hashok);
  }
  EXPECT_EQ(h.hsize, 65536);
  EXPECT_EQ(h.nk, 65535);
  // With 65535 keys only one slot is free. Using it up would leave no empty slot to end the search
  // for an absent key, so the table doubles first.
  ins(key(65536), 65536, val);
  EXPECT_EQ(info, hashok);
  EXPECT_EQ(val, 65536);
  EXPECT_EQ(h.hsize, 131072);
  EXPECT_EQ(h.nbits, 17);
  EXPECT_EQ(h.nk, 65536);
  // The re-insertions and the restarted search.
  EXPECT_EQ(h.nsrch, 65535 + 1);
  for (int32_t i = 1; i <= 65536; ++i) {
    if constexpr (sizeof(K) == 8) {
      kvl_hash_lsearchkey(key(i), val, h, info);
    } else {
      kvl_hash_isearchkey(key(i), val, h, info);
    }
    ASSERT_EQ(val, i);
  }
}

TEST(HashGrowth, EightByteKeysKeepTheirValues) { fill_and_grow<int64_t>(); }
TEST(HashGrowth, FourByteKeysAreFoundAfterGrowth) { fill_and_grow<int32_t>(); }

TEST(HashGrowth, ExplicitGrowthKeepsEntries) {
  kvl_hash_type h;
  int32_t info = 0;
  kvl_hash_init_n(0, h, info);
  int64_t val = 0;
  for (int64_t k = 1; k <= 100; ++k) kvl_hash_lsearchinskey(k * 1000, val, k, h, info);
  kvl_hash_realloc(h, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(h.hsize, 131072);
  for (int64_t k = 1; k <= 100; ++k) {
    kvl_hash_lsearchkey(k * 1000, val, h, info);
    EXPECT_EQ(val, k);
  }
  // A record without a table gets the smallest one.
  kvl_hash_type e;
  // Doubling has nothing to start from here, so a record without a table falls back to the minimum
  // of 65536 slots.
  kvl_hash_realloc(e, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(e.hsize, 65536);
  EXPECT_EQ(e.nk, 0);
}

TEST(HashGrowth, FailedGrowthKeepsTheOldTable) {
  kvl_hash_type h;
  int32_t info = 0;
  kvl_hash_init_n(0, h, info);
  int64_t val = 0;
  kvl_hash_lsearchinskey(5, val, 1, h, info);
  // The new table must be obtained before the old one is given up; otherwise this failure would
  // lose key 5.
  kvl::alloc_fault::arm(0);
  const std::string err = stderr_of([&] { kvl_hash_realloc(h, info); });
  kvl::alloc_fault::disarm();
  EXPECT_EQ(info, hashoutofmemory);
  EXPECT_NE(err.find("Error: memory allocation failure  "), std::string::npos);
  EXPECT_NE(err.find("131072"), std::string::npos);
  EXPECT_EQ(h.hsize, 65536);
  kvl_hash_lsearchkey(5, val, h, info);
  EXPECT_EQ(val, 1);
}

TEST(HashWidth, TheOtherWidthAnswersAsAbsent) {
  kvl_hash_type h;
  int32_t info = 0;
  kvl_hash_init_n(0, h, info);
  int32_t v4 = 0;
  kvl_hash_isearchinskey(9, v4, 3, h, info);
  EXPECT_EQ(info, hashok);
  int64_t v8 = 0;
  kvl_hash_lsearchkey(9, v8, h, info);
  EXPECT_EQ(info, hashnotfound);
  EXPECT_EQ(v8, -1);
  // The table took 4-byte width from its first insertion, so the 8-byte insertion is turned away
  // with hashnotfound and nk stays 1, although slots are free.
  kvl_hash_lsearchinskey(9, v8, 4, h, info);
  EXPECT_EQ(info, hashnotfound);
  EXPECT_EQ(v8, -1);
  EXPECT_EQ(h.nk, 1);
  kvl_hash_isearchkey(9, v4, h, info);
  EXPECT_EQ(v4, 3);
  // A new table takes its width from its first insertion again.
  kvl_hash_init_n(0, h, info);
  kvl_hash_lsearchinskey(9, v8, 4, h, info);
  EXPECT_EQ(info, hashok);
}

TEST(HashInit, AllocationFailureWritesTheLine) {
  kvl_hash_type h;
  int32_t info = 0;
  kvl::alloc_fault::arm(0);
  const std::string err = stderr_of([&] { kvl_hash_init_n(5, h, info); });
  kvl::alloc_fault::disarm();
  EXPECT_EQ(info, hashoutofmemory);
  EXPECT_EQ(err, " Error: memory allocation failure   65536\n");
  EXPECT_FALSE(h.table.allocated());
}

TEST(HashInit, TooManyKeysFail) {
  kvl_hash_type h;
  int32_t info = 0;
  // 2^30 keys need a size above 2^30, that is 2^31 = 2147483648, one more than the 32-bit hsize
  // can hold. No allocation fault is needed to make this fail.
  const std::string err = stderr_of([&] { kvl_hash_init_ln(int64_t{1} << 30, h, info); });
  EXPECT_EQ(info, hashoutofmemory);
  EXPECT_NE(err.find("2147483648"), std::string::npos);
}

TEST(HashInit, FromVectors) {
  kvl_hash_type h;
  int32_t info = 0;
  const std::vector<int64_t> v = {7, 3, 11};
  kvl_hash_init_lv(v, h, info);
  EXPECT_EQ(info, hashok);
  int64_t val = 0;
  // The stored value is the key's 1-based position in the vector, so 11 gives 3.
  kvl_hash_lsearchkey(11, val, h, info);
  EXPECT_EQ(val, 3);
  const std::vector<int32_t> w = {4, 8, 4};
  // The third entry repeats the key 4, already stored with value 1. The init reports an error, but
  // the entries inserted before it stay usable, as the lookup of 8 shows.
  const std::string err = stderr_of([&] { kvl_hash_init_v(w, h, info); });
  EXPECT_EQ(info, hashnotfound);
  EXPECT_EQ(err, " Error from hash_ins 3 4 1 123\n");
  int32_t v4 = 0;
  kvl_hash_isearchkey(8, v4, h, info);
  EXPECT_EQ(v4, 2);
}

TEST(HashCopies, CopyTransferCloneAndFree) {
  kvl_hash_type a;
  int32_t info = 0;
  kvl_hash_init_n(0, a, info);
  int64_t val = 0;
  kvl_hash_lsearchinskey(17, val, 2, a, info);

  kvl_hash_type b;
  hashcopy(a, b, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(b.nk, 1);
  EXPECT_EQ(b.nsrch, a.nsrch);
  kvl_hash_lsearchkey(17, val, b, info);
  EXPECT_EQ(val, 2);
  // Inserted into the copy only; the lookup in a must then fail, or the two would share storage.
  kvl_hash_lsearchinskey(18, val, 3, b, info);
  kvl_hash_lsearchkey(18, val, a, info);
  EXPECT_EQ(val, -1);  // deep

  kvl_hash_type c;
  hashtransfer(b, c, info);
  EXPECT_FALSE(b.table.allocated());
  kvl_hash_lsearchkey(18, val, c, info);
  EXPECT_EQ(val, 3);

  std::unique_ptr<kvl_hash_type> d;
  clonehashtable(&c, d, info);
  ASSERT_TRUE(d);
  kvl_hash_lsearchkey(17, val, *d, info);
  EXPECT_EQ(val, 2);
  // Cloning from a null source clears the target, which still holds the previous clone here.
  clonehashtable(nullptr, d, info);
  EXPECT_FALSE(d);

  // Freeing resets the size and key count but leaves the search counter alone. A second free of
  // the empty table is harmless and also returns 0.
  const int64_t nsrch = c.nsrch;
  hashfree(c, info);
  EXPECT_EQ(info, 0);
  EXPECT_FALSE(c.table.allocated());
  EXPECT_EQ(c.hsize, 0);
  EXPECT_EQ(c.nk, 0);
  EXPECT_EQ(c.nsrch, nsrch);
  hashfree(c, info);
  EXPECT_EQ(info, 0);
}

TEST(HashQueries, SizeAndMeanAccesses) {
  kvl_hash_type h;
  EXPECT_EQ(kvl_sizeof_hash_type(h), 32);
  // No searches have been made yet, so the mean is 0 / 0 and comes out as NaN.
  EXPECT_TRUE(std::isnan(kvl_hash_avg_acc(h)));
  int32_t info = 0;
  kvl_hash_init_n(0, h, info);
  // 32 bytes for the record plus 16 for each of the 65536 slots.
  EXPECT_EQ(kvl_sizeof_hash_type(h), 1048608);
  int64_t val = 0;
  kvl_hash_lsearchinskey(1, val, 1, h, info);
  kvl_hash_lsearchkey(1, val, h, info);
  // The insertion into an empty table and the lookup each examine one slot, so the mean is 2 / 2.
  EXPECT_DOUBLE_EQ(kvl_hash_avg_acc(h), 1.0);
}

}  // namespace
