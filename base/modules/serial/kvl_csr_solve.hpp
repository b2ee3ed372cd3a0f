// The per-member procedures of the CSR triangular solves, kvl_?_csr_cssv (inner_cssv) and
// kvl_?_csr_cssm (inner_cssm), 4-byte members: the CSR bodies themselves, not a virtual call.
#pragma once

#include "korvel/base/modules/serial/kvl_compressed_procs.hpp"
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"

#define KVL_CSR_SOLVE_NAMES(L, V) KVL_COMPRESSED_SOLVE_PROCS(L, V, csr)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSR_SOLVE_NAMES)
#undef KVL_CSR_SOLVE_NAMES
