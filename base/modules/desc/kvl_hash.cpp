/*
 * An open-addressing hash table from integer keys to integer values, used for halo lookups. Slots
 * owns the zeroed memory, and init picks a power-of-two size that the masks and probe steps rely
 * on. search_ins finds or adds a key in one probe and has grow rebuild the table when free slots
 * run out, while halo_room grows it much earlier, at half full. Keys and values are stored plus
 * one, so a zero key field marks a free slot. The free functions at the end wrap these for callers
 * and handle copying, moving and releasing.
 */
#include "korvel/base/modules/desc/kvl_hash.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <utility>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_format.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_const.hpp"

namespace kvl::hash {

// Blocks held here must come from the malloc family, as those of calloc and posix_memalign do.
void Slots::free_deleter::operator()(Slot* p) const noexcept { std::free(p); }


bool Slots::allocate(int64_t n) noexcept {
  // The old block goes first, so a failed allocation leaves no table rather than the former one.
  release();
  if (n < 0 || kvl::alloc_fault::take_failure()) return false;
  // Huge pages, so that the scattered first writes of insertion fault once per 2 MiB instead
  // of once per 4 KiB: from 8 MiB calloc's untouched zero pages, advised; from 2 MiB a block
  // aligned to them and zeroed at once (its few faults cost less than the small pages').
  const auto count = static_cast<std::size_t>(n > 0 ? n : 1);
  // With 16-byte slots, the smallest table of 65536 takes 1 MiB and goes to calloc, while 131072
  // slots reach 2 MiB and take the aligned branch.
  const std::size_t bytes = count * sizeof(Slot);
  using kvl::array_detail::huge_page;
  if (bytes >= huge_page && bytes < kvl::array_detail::huge_from) {
    void* p = nullptr;
    if (posix_memalign(&p, huge_page, bytes) != 0) return false;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Advised before the memset, whose writes are the first touch and decide the page size; the
    // length is rounded down to whole huge pages.
    madvise(p, bytes & ~(huge_page - 1), MADV_HUGEPAGE);
#endif
    // posix_memalign does not clear memory, and a slot counts as free only when its key field is
    // zero.
    std::memset(p, 0, bytes);
    p_.reset(static_cast<Slot*>(p));
  } else {
    p_.reset(static_cast<Slot*>(std::calloc(count, sizeof(Slot))));
    if (!p_) return false;
    kvl::array_detail::advise_huge(p_.get(), bytes);
  }
  n_ = n;
  return true;
}

bool Slots::copy_from(const Slots& o) noexcept {
  if (!o.allocated()) {
    release();
    return true;
  }
  // The new block is filled before the old one is replaced, so a failure here keeps the present
  // contents.
  if (kvl::alloc_fault::take_failure()) return false;
  // Written whole by the copy.
  auto* p = static_cast<Slot*>(
      kvl::array_detail::block_alloc_whole(static_cast<std::size_t>(o.n_ > 0 ? o.n_ : 1) * sizeof(Slot)));
  if (!p) return false;
  std::memcpy(p, o.data(), static_cast<std::size_t>(o.n_) * sizeof(Slot));
  p_.reset(p);
  n_ = o.n_;
  return true;
}

namespace {

constexpr int32_t min_slots = 65536;
constexpr int32_t max_bits = 30;

void write_err(const kvl::fmt::FreeLine& line) {
  kvl::io::write_line(kvl_err_unit, line.str());
  kvl::io::flush(kvl_err_unit);
}

// Places a key known to be absent in a table with a free slot to spare (growth).
template <class K>
void place(kvl_hash_type& h, uint64_t key1, uint64_t val1) {
  Slot* t = h.table.data();
  const K key = static_cast<K>(static_cast<int64_t>(key1 - 1));
  int32_t hk = hash_of(key) & h.hmask;
  // The step is odd and the table size a power of two, so the probe visits every slot before
  // repeating. With 65536 slots and hk = 10, the step is 65526 | 1 = 65527 and the next slot is 10
  // - 65527 + 65536 = 19. The step is below the table size, so one addition is enough to wrap.
  const int32_t hd = hk == 0 ? 1 : ((h.hsize - hk) | 1);
  h.nsrch += 1;
  h.nacc += 1;
  while (t[hk].key1 != 0) {
    hk -= hd;
    if (hk < 0) hk += h.hsize;
    h.nacc += 1;
  }
  t[hk] = {key1, val1};
  h.nk += 1;
}

// The doubled table with every entry re-placed by the hash of the keys' width. The old table
// stays as it was when the new one cannot be had.
template <class K>
int32_t grow(kvl_hash_type& h) {
  kvl_hash_type g;
  // One more than the present size makes init choose the next power of two: 65536 slots ask for
  // 65537 and get 131072.
  if (init(g, static_cast<int64_t>(h.hsize) + 1) != hashok) return hashoutofmemory;
  g.kwidth = h.kwidth;
  const Slot* t = h.table.data();
  for (int32_t k = 0; k < h.hsize; ++k) {
    if (t[k].key1 != 0) place<K>(g, t[k].key1, t[k].val1);
  }
  // The search counters come from the new table too, so they now count the re-placing and not the
  // earlier searches.
  h = std::move(g);
  return hashok;
}

}  // namespace

int32_t init(kvl_hash_type& h, int64_t nv) {
  // Any former table is dropped even if the allocation below fails.
  h = kvl_hash_type{};
  int32_t nbits = 16;
  int64_t hsize = min_slots;
  if (nv >= min_slots) {
    // The size ends strictly above nv, leaving a free slot: 65535 keys fit in 65536 slots, 65536
    // keys take 131072 and 17 bits.
    while (hsize <= nv) {
      hsize *= 2;
      ++nbits;
    }
  }
  // The limit of 30 bits keeps the size within a 4-byte integer.
  if (nbits > max_bits || !h.table.allocate(hsize)) {
    write_err(kvl::fmt::FreeLine() << "Error: memory allocation failure  " << hsize);
    return hashoutofmemory;
  }
  h.nbits = nbits;
  h.hsize = static_cast<int32_t>(hsize);
  h.hmask = h.hsize - 1;
  return hashok;
}

int32_t halo_room(kvl_hash_type& h, bool may_take) {
  // Without a table, only a caller that passes may_take gets a fresh one; otherwise the insertion
  // is refused as out of memory.
  if (!h.table.allocated()) return may_take ? init(h, 0) : hashoutofmemory;
  if (h.nk < h.hsize / 2) return hashok;
  return (h.kwidth == 4 ? grow<int32_t>(h) : grow<int64_t>(h)) == hashok ? hashok : hashoutofmemory;
}

template <class K>
int32_t search_ins(kvl_hash_type& h, K key, K& val, K nextval) {
  for (;;) {
    if (!h.table.allocated()) return hashoutofmemory;
    val = -1;
    h.nsrch += 1;
    h.nacc += 1;
    // The first insertion fixes the key width; a key of the other width is refused, since growth
    // re-places all entries with the hash of a single width.
    if (h.kwidth != 0 && h.kwidth != key_width<K>) return hashnotfound;
    Slot* t = h.table.data();
    const uint64_t k1 = static_cast<uint64_t>(static_cast<int64_t>(key)) + 1u;
    int32_t hk = hash_of(key) & h.hmask;
    const int32_t hd = hk == 0 ? 1 : ((h.hsize - hk) | 1);
    for (;;) {
      Slot& s = t[hk];
      if (s.key1 == k1) {
        val = static_cast<K>(s.val1 - 1);
        // A duplicate keeps its stored value and returns it in val; nextval is ignored, and the
        // table never grows for it.
        return hashduplicate;
      }
      if (s.key1 == 0) break;
      hk -= hd;
      if (hk < 0) hk += h.hsize;
      h.nacc += 1;
    }
    // One slot always stays free, because an unsuccessful probe ends only at a free slot.
    if (h.nk < h.hsize - 1) {
      t[hk] = {k1, static_cast<uint64_t>(static_cast<int64_t>(nextval)) + 1u};
      h.nk += 1;
      h.kwidth = key_width<K>;
      val = nextval;
      return hashok;
    }
    // The last free slot: grow, then search again in the doubled table.
    if (grow<K>(h) != hashok) {
      val = -1;
      return hashoutofmemory;
    }
  }
}

template <class K>
int32_t init_keys(kvl_hash_type& h, std::span<const K> v) {
  const int32_t rc = init(h, static_cast<int64_t>(v.size()));
  if (rc != hashok) return rc;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const K pos = static_cast<K>(i + 1);
    K val = 0;
    const int32_t ins = search_ins<K>(h, v[i], val, pos);
    // Values are 1-based positions in v, so a repeated key is an error here. It ends the build
    // with the earlier keys still in the table.
    if (ins != hashok || val != pos) {
      write_err(kvl::fmt::FreeLine() << "Error from hash_ins" << static_cast<int64_t>(pos) << v[i] << val << ins);
      return hashnotfound;
    }
  }
  return hashok;
}

template int32_t search_ins<int32_t>(kvl_hash_type&, int32_t, int32_t&, int32_t);
template int32_t search_ins<int64_t>(kvl_hash_type&, int64_t, int64_t&, int64_t);
template int32_t init_keys<int32_t>(kvl_hash_type&, std::span<const int32_t>);
template int32_t init_keys<int64_t>(kvl_hash_type&, std::span<const int64_t>);

}  // namespace kvl::hash

void kvl_hash_init_ln(int64_t nv, kvl_hash_type& hash, int32_t& info) { info = kvl::hash::init(hash, nv); }
void kvl_hash_init_n(int32_t nv, kvl_hash_type& hash, int32_t& info) { info = kvl::hash::init(hash, nv); }
void kvl_hash_init_lv(std::span<const int64_t> v, kvl_hash_type& hash, int32_t& info) {
  info = kvl::hash::init_keys<int64_t>(hash, v);
}
void kvl_hash_init_v(std::span<const int32_t> v, kvl_hash_type& hash, int32_t& info) {
  info = kvl::hash::init_keys<int32_t>(hash, v);
}

void kvl_hash_realloc(kvl_hash_type& hash, int32_t& info) {
  info = 0;
  // An empty table has width 0 and takes the 8-byte branch, where there is nothing to re-place.
  const int32_t rc = hash.kwidth == 4 ? kvl::hash::grow<int32_t>(hash) : kvl::hash::grow<int64_t>(hash);
  if (rc != hashok) info = hashoutofmemory;
}

namespace {
void copy_scalars(const kvl_hash_type& in, kvl_hash_type& out) {
  out.nbits = in.nbits;
  out.hsize = in.hsize;
  out.hmask = in.hmask;
  out.nk = in.nk;
  out.nsrch = in.nsrch;
  out.nacc = in.nacc;
  out.kwidth = in.kwidth;
}
}  // namespace

void hashcopy(const kvl_hash_type& hashin, kvl_hash_type& hashout, int32_t& info) {
  info = 0;
  if (&hashin == &hashout) return;
  copy_scalars(hashin, hashout);
  hashout.table.release();
  // If this fails, hashout has the sizes and counts of hashin but no table, so info must be
  // checked before use.
  if (hashin.table.allocated() && !hashout.table.copy_from(hashin.table)) info = kvl_err_from_subroutine_;
}

void hashtransfer(kvl_hash_type& hashin, kvl_hash_type& hashout, int32_t& info) {
  info = 0;
  // A transfer to itself has to stop here, or the release at the end would drop the table.
  if (&hashin == &hashout) return;
  copy_scalars(hashin, hashout);
  hashout.table = std::move(hashin.table);
  hashin.table.release();
}

void clonehashtable(const kvl_hash_type* hashin, std::unique_ptr<kvl_hash_type>& hashout, int32_t& info) {
  info = 0;
  // Resetting hashout would destroy the source when both are the same object.
  if (hashin != nullptr && hashin == hashout.get()) return;
  hashout.reset();
  if (hashin == nullptr) return;
  if (kvl::alloc_fault::take_failure()) {
    info = kvl_err_alloc_dealloc_;
    return;
  }
  hashout.reset(new (std::nothrow) kvl_hash_type);
  if (!hashout) {
    info = kvl_err_alloc_dealloc_;
    return;
  }
  hashcopy(*hashin, *hashout, info);
}

void hashfree(kvl_hash_type& hashin, int32_t& info) {
  info = 0;
  hashin.table.release();
  // nsrch and nacc are left alone, so the access statistics outlive the table.
  hashin.nbits = 0;
  hashin.hsize = 0;
  hashin.hmask = 0;
  hashin.nk = 0;
  hashin.kwidth = 0;
}

double kvl_hash_avg_acc(const kvl_hash_type& hash) {
  // Mean slots read per search: 15 accesses in 10 searches give 1.5, and 1 means that each search
  // ended at its first slot.
  return static_cast<double>(hash.nacc) / static_cast<double>(hash.nsrch);
}

int64_t kvl_sizeof_hash_type(const kvl_hash_type& hash) {
  int64_t val = 4 * kvl_sizeof_ip + 2 * kvl_sizeof_lp;
  // Two 8-byte words per slot, free slots included, since the memory is held whether used or not.
  if (hash.table.allocated()) val += kvl_sizeof_lp * 2 * static_cast<int64_t>(hash.hsize);
  return val;
}
