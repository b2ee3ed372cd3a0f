// The COO normalisation kernel on plain arrays: sorts the triplets by (key, second index),
// stably, and merges the entries that share a position under a duplicate policy (0 add in
// input order, 1 keep the last, 2 refuse). The key is the row index for row order; the caller
// gets column order by passing the column quantities in the key places.
//
// 4-byte indices drop every entry whose key lies outside 1..nk or whose second index lies
// outside 1..ns; 8-byte indices keep every entry, sorted by its index values.
//
// Paths (the result depends only on the input):
//   normal   already in normal form: one read pass, nothing written;
//   runs     keys non-decreasing: each run of one key sorted and merged as it is met;
//   counts   nk <= nz (8 bytes: every key in range): entries partitioned by blocks of keys
//            into a buffer, each block counted by key into a work block, merged from there;
//   radix    otherwise: the merge-sort kernel's order of the keys, gathered into buffers;
//   inplace  without the buffers: the link order applied in place, then as runs.
// Policy 2 with a repeated position gives 130 before any entry is merged or dropped: the
// buffer paths leave the arrays untouched, the in-place ones reordered only.
#pragma once

#include <cstdint>

namespace kvl::coo_fix {

enum class path : int32_t { automatic, normal, runs, counts, radix, inplace };

// Result of one normalisation.
struct outcome {
  int32_t info = 0;        // 0, -7 (policy), 130 (repeated position under policy 2), 4000 (memory)
  path taken = path::automatic;
  bool merge_like = false;  // a key outside 1..nk, or nk > nz
};

// Normalises key(0..nz-1), sec(0..nz-1), val(0..nz-1) (nz >= 2); nzout gets the merged count
// on success. iaux holds nz + 2 elements of I. `force` picks a path where it applies (tests):
// normal and runs only where the input qualifies, else the automatic choice.
template <class V, class I>
outcome normalise(I nk, I ns, I nz, int32_t dupl, I* key, I* sec, V* val, I* iaux, I& nzout,
                  path force = path::automatic);

// Process-wide path override for the tests of the whole operation (automatic when unset).
void force_path(path p);
path forced_path();

}  // namespace kvl::coo_fix
