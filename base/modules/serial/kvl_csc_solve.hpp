// The per-member procedures of the CSC triangular solves, kvl_?_csc_cssv (inner_cssv) and
// kvl_?_csc_cssm (inner_cssm), 4-byte members: the CSC bodies themselves, not a virtual call.
#pragma once

#include "korvel/base/modules/serial/kvl_compressed_procs.hpp"
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"

#define KVL_CSC_SOLVE_NAMES(L, V) KVL_COMPRESSED_SOLVE_PROCS(L, V, csc)
KVL_FOR_EACH_VALUE_TYPE(KVL_CSC_SOLVE_NAMES)
#undef KVL_CSC_SOLVE_NAMES
