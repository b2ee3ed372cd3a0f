// The per-member procedures of the CSC norms, sums, diagonal and scalings: kvl_?_csc_maxval,
// _csnm1 (spnm1), _colsum, _aclsum, _rowsum, _arwsum, _get_diag, _scal (scalv), _scals, and
// their kvl_l?_csc_ twins. Each calls the CSC body itself, not the virtual table.
#pragma once

#include "korvel/base/modules/serial/kvl_compressed_procs.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"

#define KVL_CSC_NORMS_NAMES(L, V)                                 \
  KVL_COMPRESSED_REDUCE_PROCS(L, V, int32_t, csc, csnm1, spnm1)   \
  KVL_COMPRESSED_REDUCE_PROCS(l##L, V, int64_t, csc, csnm1, spnm1)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSC_NORMS_NAMES)
#undef KVL_CSC_NORMS_NAMES
