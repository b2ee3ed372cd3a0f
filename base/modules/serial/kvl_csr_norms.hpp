// The per-member procedures of the CSR norms, sums, diagonal and scalings: kvl_?_csr_maxval,
// _csnmi (spnmi), _rowsum, _arwsum, _colsum, _aclsum, _get_diag, _scal (scalv), _scals, and
// their kvl_l?_csr_ twins. Each calls the CSR body itself, not the virtual table.
#pragma once

#include "korvel/base/modules/serial/kvl_compressed_procs.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"

#define KVL_CSR_NORMS_NAMES(L, V)                                 \
  KVL_COMPRESSED_REDUCE_PROCS(L, V, int32_t, csr, csnmi, spnmi)   \
  KVL_COMPRESSED_REDUCE_PROCS(l##L, V, int64_t, csr, csnmi, spnmi)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_NORMS_NAMES)
#undef KVL_CSR_NORMS_NAMES
