// The djb2 hash of the bytes of an integer key, least significant byte first, in wrapping
// unsigned arithmetic: start 5381, h = h * 33 + byte. The C-linkage functions take their
// arguments by value; the hash table inlines the same kernels.
#pragma once

#include <cstdint>

namespace kvl::hashval {

template <class U>
constexpr U djb2(uint64_t bytes, int n) {
  U h = 5381u;
  for (int k = 0; k < n; ++k) h = static_cast<U>(h * 33u + static_cast<U>((bytes >> (8 * k)) & 0xffu));
  return h;
}
constexpr int32_t h32(int32_t key) { return static_cast<int32_t>(djb2<uint32_t>(static_cast<uint32_t>(key), 4)); }
constexpr int64_t h64(int64_t key) { return static_cast<int64_t>(djb2<uint64_t>(static_cast<uint64_t>(key), 8)); }
// The low four bytes of the key, then four zero bytes; 31 bits.
constexpr int32_t h64_32(int64_t key) {
  return static_cast<int32_t>(djb2<uint32_t>(static_cast<uint32_t>(key), 8) & 0x7fffffffu);
}

}  // namespace kvl::hashval

extern "C" {
// 32-bit hash of a 4-byte key (may be negative).
int32_t kvl_c_hashval_32(int32_t inkey);
// 64-bit hash of an 8-byte key (may be negative).
int64_t kvl_c_hashval_64(int64_t inkey);
// Hash of the low four bytes of an 8-byte key, never negative.
int32_t kvl_c_hashval_64_32(int64_t inkey);
}
