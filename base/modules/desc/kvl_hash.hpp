// Open-addressing hash table from integer keys to integer values: double hashing over a
// power-of-two number of slots (at least 65536), growth by doubling only when the last free
// slot is reached, and counters of searches and of the slots they examined.
//
// A table holds keys of one width, fixed by its first insertion (8-byte keys hash with
// kvl_c_hashval_64_32, 4-byte keys with kvl_c_hashval_32; growth re-places the keys with the
// same hash). The forms of the other width answer as for an absent key, and their insertions
// are refused with hashnotfound.
//
// Slots hold key + 1 and value + 1, so that a zero slot is free (key and value -1): a new
// table is taken from zeroed storage and no pass over it is made, which keeps the pages of a
// large, sparsely used table unmapped. Keys of -1 cannot be stored.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "korvel/base/modules/desc/kvl_hashval.hpp"

inline constexpr int32_t hashok = 0;
inline constexpr int32_t hashduplicate = 123;
inline constexpr int32_t hashfreeentry = -1;
inline constexpr int32_t hashnotfound = -256;
inline constexpr int32_t hashoutofmemory = -512;

namespace kvl::hash {

struct Slot {
  uint64_t key1;  // key + 1; 0 when free
  uint64_t val1;  // value + 1
};

// Zeroed slot storage; copies are explicit (copy_from), since they can fail.
class Slots {
 public:
  Slots() = default;
  Slots(Slots&&) noexcept = default;
  Slots& operator=(Slots&&) noexcept = default;
  // false when the storage cannot be had (the slots are then absent).
  bool allocate(int64_t n) noexcept;
  bool copy_from(const Slots& o) noexcept;
  void release() noexcept {
    p_.reset();
    n_ = 0;
  }
  bool allocated() const noexcept { return p_ != nullptr; }
  int64_t size() const noexcept { return n_; }
  Slot* data() noexcept { return p_.get(); }
  const Slot* data() const noexcept { return p_.get(); }

 private:
  struct free_deleter {
    void operator()(Slot* p) const noexcept;
  };
  std::unique_ptr<Slot[], free_deleter> p_;
  int64_t n_ = 0;
};

template <class K>
constexpr int32_t key_width = static_cast<int32_t>(sizeof(K));

// A prefetch hint. The empty asm keeps it: GCC takes a helper whose only effect is
// __builtin_prefetch for one without effects, and drops its calls.
inline void prefetch(const void* p) {
  __builtin_prefetch(p);
  asm volatile("" : : "r"(p));
}

template <class K>
inline int32_t hash_of(K key) {
  if constexpr (sizeof(K) == 8) {
    return kvl::hashval::h64_32(key);
  } else {
    return kvl::hashval::h32(key);
  }
}

}  // namespace kvl::hash

struct kvl_hash_type {
  int32_t nbits = 0;
  int32_t hsize = 0;
  int32_t hmask = 0;
  int32_t nk = 0;
  kvl::hash::Slots table;  // hsize slots, 0-based
  int64_t nsrch = 0;
  int64_t nacc = 0;
  int32_t kwidth = 0;  // bytes of the keys held: 0 until the first insertion

  kvl_hash_type() = default;
  kvl_hash_type(kvl_hash_type&&) noexcept = default;
  kvl_hash_type& operator=(kvl_hash_type&&) noexcept = default;

  // Slot k (0-based) as the table reads it: key and value, -1 when free.
  int64_t key_at(int32_t k) const { return static_cast<int64_t>(table.data()[k].key1 - 1); }
  int64_t val_at(int32_t k) const { return static_cast<int64_t>(table.data()[k].val1 - 1); }
};

namespace kvl::hash {

// Search: val is the key's value, or -1. Returns hashok, or hashnotfound for an absent key
// (hashok with -1 when the table has no storage). The search and the slots it examined are
// added to nsrch and nacc (the table's own counters, or a caller's while it searches a batch).
template <class K>
inline int32_t search_counted(const kvl_hash_type& h, K key, K& val, int64_t& nsrch, int64_t& nacc) {
  if (!h.table.allocated()) {
    val = -1;
    return hashok;
  }
  nsrch += 1;
  nacc += 1;
  if (h.kwidth != key_width<K>) {
    val = -1;
    return hashnotfound;
  }
  const Slot* t = h.table.data();
  const uint64_t k1 = static_cast<uint64_t>(static_cast<int64_t>(key)) + 1u;
  int32_t hk = hash_of(key) & h.hmask;
  const int32_t hd = hk == 0 ? 1 : ((h.hsize - hk) | 1);
  for (;;) {
    const Slot& s = t[hk];
    if (s.key1 == k1) {
      val = static_cast<K>(s.val1 - 1);
      return hashok;
    }
    if (s.key1 == 0) {
      val = -1;
      return hashnotfound;
    }
    hk -= hd;
    if (hk < 0) hk += h.hsize;
    nacc += 1;
  }
}
template <class K>
inline int32_t search(kvl_hash_type& h, K key, K& val) {
  return search_counted(h, key, val, h.nsrch, h.nacc);
}

// Asks for the first slots that a search of key examines, as far as most searches go (a
// hint only: nothing is read).
template <class K>
inline void prefetch_slots(const kvl_hash_type& h, K key) {
  if (!h.table.allocated()) return;
  const Slot* t = h.table.data();
  int32_t hk = hash_of(key) & h.hmask;
  const int32_t hd = hk == 0 ? 1 : ((h.hsize - hk) | 1);
  for (int k = 0; k < 4; ++k) {
    prefetch(t + hk);
    hk -= hd;
    if (hk < 0) hk += h.hsize;
  }
}

// Search with insertion of nextval (at least 1) for an absent key; val is the key's value
// afterwards. Returns hashok, hashduplicate (present), hashoutofmemory (no storage, or a
// growth that failed: val -1) or hashnotfound (a key of the other width).
template <class K>
int32_t search_ins(kvl_hash_type& h, K key, K& val, K nextval);

// Sizing for nv keys: the smallest power of two of at least 65536 slots above nv.
int32_t init(kvl_hash_type& h, int64_t nv);

// Room for one more key in a halo table that comes with its first key and is doubled before
// it is half full, so that probe sequences stay short and its size follows the keys held: a
// table without storage takes the smallest one when may_take, else hashoutofmemory (as a
// failed growth).
int32_t halo_room(kvl_hash_type& h, bool may_take);
template <class K>
int32_t init_keys(kvl_hash_type& h, std::span<const K> v);

}  // namespace kvl::hash

void kvl_hash_init_ln(int64_t nv, kvl_hash_type& hash, int32_t& info);
void kvl_hash_init_n(int32_t nv, kvl_hash_type& hash, int32_t& info);
void kvl_hash_init_lv(std::span<const int64_t> v, kvl_hash_type& hash, int32_t& info);
void kvl_hash_init_v(std::span<const int32_t> v, kvl_hash_type& hash, int32_t& info);
inline void kvl_hash_lsearchkey(int64_t key, int64_t& val, kvl_hash_type& hash, int32_t& info) {
  info = kvl::hash::search<int64_t>(hash, key, val);
}
inline void kvl_hash_isearchkey(int32_t key, int32_t& val, kvl_hash_type& hash, int32_t& info) {
  info = kvl::hash::search<int32_t>(hash, key, val);
}
inline void kvl_hash_lsearchinskey(int64_t key, int64_t& val, int64_t nextval, kvl_hash_type& hash, int32_t& info) {
  info = kvl::hash::search_ins<int64_t>(hash, key, val, nextval);
}
inline void kvl_hash_isearchinskey(int32_t key, int32_t& val, int32_t nextval, kvl_hash_type& hash, int32_t& info) {
  info = kvl::hash::search_ins<int32_t>(hash, key, val, nextval);
}
void kvl_hash_realloc(kvl_hash_type& hash, int32_t& info);
void hashcopy(const kvl_hash_type& hashin, kvl_hash_type& hashout, int32_t& info);
void hashtransfer(kvl_hash_type& hashin, kvl_hash_type& hashout, int32_t& info);
// hashout, when it holds a record, is released; then, when hashin is not null, it receives a
// new record that is a deep copy of *hashin.
void clonehashtable(const kvl_hash_type* hashin, std::unique_ptr<kvl_hash_type>& hashout, int32_t& info);
void hashfree(kvl_hash_type& hashin, int32_t& info);
double kvl_hash_avg_acc(const kvl_hash_type& hash);
int64_t kvl_sizeof_hash_type(const kvl_hash_type& hash);
